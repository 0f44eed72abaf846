// Identifiers of the program's resources, shared by the resource data and the code.
#pragma once

#include "model/adapter_models.h"
#include "platform/core/types.h"

// The frame's resources: the document template string, the menu, the menu bar and the icon.
inline constexpr UINT IDR_MAINFRAME = 128;

// Display names of the adapter models, numbered in the model table.
inline constexpr UINT IDS_MODEL_KRV_MX10 =
    krv::model::TraitsOf(krv::model::Model::kMx10).displayName;
inline constexpr UINT IDS_MODEL_KRV_AI10 =
    krv::model::TraitsOf(krv::model::Model::kAi10).displayName;
inline constexpr UINT IDS_MODEL_KRV_AO10 =
    krv::model::TraitsOf(krv::model::Model::kAo10).displayName;

// Messages of the adapter link.
inline constexpr UINT IDS_LOAD_FAILED = 132;     // the port finder library did not load
inline constexpr UINT IDS_OPEN_FAILED = 133;     // the port did not open
inline constexpr UINT IDS_SEND_FAILED = 134;     // followed by the command name
inline constexpr UINT IDS_RESPONSE_ERROR = 135;  // format, %s = the command name
inline constexpr UINT IDS_TIMEOUT_ERROR = 136;   // format, %s = the command name
inline constexpr UINT IDS_LINE_CLOSED = 137;     // format, %s = the command name

// Caption of the menu bar's one button.
inline constexpr UINT IDS_MENU_FILE = 32779;

// The menu's one command: end the program.
inline constexpr UINT IDM_APP_EXIT = 32771;

// Dialog templates.
inline constexpr UINT IDD_ABOUTBOX = 100;
inline constexpr UINT IDD_KRVMX10_FORM = 101;  // the main form view
inline constexpr UINT IDD_INIT = 157;          // the box shown while the adapter is sought

// A control nobody addresses.
inline constexpr int IDC_STATIC = -1;

// Controls of the main form (template 101).
inline constexpr int IDC_DEVICE_INFO = 1000;  // header "Device Information"
inline constexpr int IDC_SELECT = 1001;       // header "Select"
inline constexpr int IDC_MODEL_NAME = 1002;
inline constexpr int IDC_PORT_NAME = 1003;
inline constexpr int IDC_PICTURE = 1004;  // the connected model's picture
inline constexpr int IDC_AD = 1005;       // page links
inline constexpr int IDC_DA = 1006;
inline constexpr int IDC_GPIO = 1007;
inline constexpr int IDC_LOGO = 1008;
inline constexpr int IDC_EXIT = 1043;  // hidden

// The pictures of app/res/bitmaps, by what they show; a page's own are named in its ids.
// The adapter cards, numbered in the model table: purple, navy, red.
inline constexpr UINT IDB_CARD_MX10 = krv::model::TraitsOf(krv::model::Model::kMx10).cardPicture;
inline constexpr UINT IDB_CARD_AI10 = krv::model::TraitsOf(krv::model::Model::kAi10).cardPicture;
inline constexpr UINT IDB_CARD_AO10 = krv::model::TraitsOf(krv::model::Model::kAo10).cardPicture;
inline constexpr UINT IDB_LOGO = 133;
inline constexpr UINT IDB_LINK_ARROW = 134;
inline constexpr UINT IDB_SETTINGS = 142;
inline constexpr UINT IDB_START = 143;
inline constexpr UINT IDB_STOP = 151;
