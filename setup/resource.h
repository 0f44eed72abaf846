// Resource identifiers of the installer.
#pragma once

inline constexpr unsigned IDS_APP_TITLE = 103;       // title of the main window
inline constexpr unsigned IDI_SETUP = 107;           // the program's icon
inline constexpr unsigned IDC_SETUP = 109;           // name of the main window class
inline constexpr unsigned IDS_APPMGR_COMMAND = 110;  // the application manager's command line
inline constexpr unsigned IDS_INI_SOURCE = 111;
inline constexpr unsigned IDS_CAB_SOURCE = 112;
inline constexpr unsigned IDS_INI_TARGET = 113;
inline constexpr unsigned IDS_CAB_TARGET = 114;
inline constexpr unsigned IDS_INI_FAILED = 115;
inline constexpr unsigned IDS_CAB_FAILED = 116;
inline constexpr unsigned IDS_TARGET_FOLDER = 117;  // the subfolder of the software folder
