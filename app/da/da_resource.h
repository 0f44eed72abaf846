// Identifiers of the D/A page: its template and its controls.
#pragma once

#include "platform/core/types.h"

inline constexpr UINT IDD_DA = 138;

inline constexpr int IDC_DA_CHANNEL_HEADER = 1000;  // header "Channel Select"
inline constexpr int IDC_DA_OUTPUT_HEADER = 1001;   // header "Output Data(0.000 ～ 2.430)"
inline constexpr int IDC_DA_CHANNEL0 = 1020;        // radio buttons of the channel
inline constexpr int IDC_DA_CHANNEL1 = 1021;
inline constexpr int IDC_DA_STEP_GROUP = 1022;  // group box around the step radio buttons
inline constexpr int IDC_DA_STEP_1MV = 1023;    // radio buttons of the step, 1 mV to 1 V
inline constexpr int IDC_DA_STEP_10MV = 1024;
inline constexpr int IDC_DA_STEP_100MV = 1025;
inline constexpr int IDC_DA_STEP_1V = 1026;
inline constexpr int IDC_DA_VALUE = 1028;     // the output value, "%.3fv"
inline constexpr int IDC_DA_INCREASE = 1029;  // step up
inline constexpr int IDC_DA_DECREASE = 1030;  // step down
inline constexpr int IDC_DA_OUTPUT = 1031;    // output on and off

// The pictures of app/da/bitmaps: the step buttons.
inline constexpr UINT IDB_STEP_UP = 152;
inline constexpr UINT IDB_STEP_DOWN = 153;
