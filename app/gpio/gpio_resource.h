// Identifiers of the two GPIO pages: their templates and their controls.
#pragma once

#include "platform/core/types.h"

// The GPIO data page.
inline constexpr UINT IDD_GPIO = 135;

inline constexpr int IDC_GPIO_HEADER = 1000;         // header "GPIO Data"
inline constexpr int IDC_GPIO_PORT_A_HEADER = 1001;  // headers "Port A" to "Port D"
inline constexpr int IDC_GPIO_PORT_B_HEADER = 1002;
inline constexpr int IDC_GPIO_PORT_C_HEADER = 1003;
inline constexpr int IDC_GPIO_PORT_D_HEADER = 1004;
inline constexpr int IDC_GPIO_SETTINGS = 1010;  // opens the settings page
inline constexpr int IDC_GPIO_PORT_A = 1011;    // the level of ports A to D
inline constexpr int IDC_GPIO_PORT_B = 1012;
inline constexpr int IDC_GPIO_PORT_C = 1013;
inline constexpr int IDC_GPIO_PORT_D = 1014;
inline constexpr int IDC_GPIO_READ_VOLTAGE = 1015;  // reads port A's voltage
inline constexpr int IDC_GPIO_VOLTAGE = 1040;       // port A's voltage, "%.3fv"

// The GPIO settings page.
inline constexpr UINT IDD_GPIO_SETTINGS = 136;

inline constexpr int IDC_GPIO_SET_HEADER = 1000;  // header "GPIO Setting"
inline constexpr int IDC_GPIO_SET_MODE_A = 1012;  // the mode lists of ports A to D
inline constexpr int IDC_GPIO_SET_MODE_B = 1013;
inline constexpr int IDC_GPIO_SET_MODE_C = 1014;
inline constexpr int IDC_GPIO_SET_MODE_D = 1015;
inline constexpr int IDC_GPIO_SET_LABEL_A = 1016;  // the labels "Port A" to "Port D"
inline constexpr int IDC_GPIO_SET_LABEL_B = 1017;
inline constexpr int IDC_GPIO_SET_LABEL_C = 1018;
inline constexpr int IDC_GPIO_SET_LABEL_D = 1019;

// The pictures of app/gpio/bitmaps: a port's level as an input (a lamp) and as an output (a
// lever, red for an open-drain port).
inline constexpr UINT IDB_LAMP_LOW = 144;
inline constexpr UINT IDB_LAMP_HIGH = 145;
inline constexpr UINT IDB_PUSH_PULL_LOW = 146;
inline constexpr UINT IDB_PUSH_PULL_HIGH = 147;
inline constexpr UINT IDB_OPEN_DRAIN_LOW = 148;
inline constexpr UINT IDB_OPEN_DRAIN_RELEASED = 149;
