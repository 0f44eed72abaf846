// Identifiers of the program's resources, shared by the resource data and the code.
#pragma once

#include "platform/core/types.h"

// The frame's resources: the document template string, the menu, the menu bar and the icon.
inline constexpr UINT IDR_MAINFRAME = 128;

// Display names of the adapter models 0, 1 and 2.
inline constexpr UINT IDS_MODEL_KRV_MX10 = 129;
inline constexpr UINT IDS_MODEL_KRV_AI10 = 130;
inline constexpr UINT IDS_MODEL_KRV_AO10 = 131;

// Messages of the adapter link.
inline constexpr UINT IDS_LOAD_FAILED = 132;     // the port finder library did not load
inline constexpr UINT IDS_OPEN_FAILED = 133;     // the port did not open
inline constexpr UINT IDS_SEND_FAILED = 134;     // followed by the command name
inline constexpr UINT IDS_RESPONSE_ERROR = 135;  // format, %s = the command name
inline constexpr UINT IDS_TIMEOUT_ERROR = 136;   // format, %s = the command name

// Caption of the menu bar's one button.
inline constexpr UINT IDS_MENU_FILE = 32779;
