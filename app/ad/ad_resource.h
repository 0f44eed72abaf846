// Identifiers of the A/D pages' resources: the sampling page (template 139) and its settings
// page (template 140). Included by the pages' sources only, so other pages' names never meet.
#pragma once

#include "platform/core/types.h"

inline constexpr UINT IDD_AD_SAMPLING = 139;
inline constexpr UINT IDD_AD_SETTINGS = 140;

// The sampling page (template 139).
inline constexpr int IDC_AD_HEADER = 1000;         // header "Sampling Data"
inline constexpr int IDC_AD_SINGLE_HEADER = 1001;  // header "Single Sampling Data"
inline constexpr int IDC_AD_START_STOP = 1030;
inline constexpr int IDC_AD_SETTINGS = 1031;
inline constexpr int IDC_AD_CHANNEL_LINE = 1032;
inline constexpr int IDC_AD_GRAPH = 1033;
inline constexpr int IDC_AD_CAPTION0 = 1034;  // "CHANNEL 0" over its reading
inline constexpr int IDC_AD_CAPTION1 = 1035;
inline constexpr int IDC_AD_READING0 = 1036;
inline constexpr int IDC_AD_READING1 = 1037;
inline constexpr int IDC_AD_SINGLE_SAMPLE = 1038;
inline constexpr int IDC_AD_RATE_LINE = 1039;
inline constexpr int IDC_AD_AXIS_FIRST = 1041;  // "2.5V" at the top ...
inline constexpr int IDC_AD_AXIS_LAST = 1046;   // ... "  0" at the bottom

// The settings page (template 140).
inline constexpr int IDC_ADSET_CHANNEL_HEADER = 1000;   // header "Channel Select"
inline constexpr int IDC_ADSET_SAMPLING_HEADER = 1001;  // header "Sampling Setting"
inline constexpr int IDC_ADSET_CHANNEL0 = 1020;
inline constexpr int IDC_ADSET_CHANNEL1 = 1021;
inline constexpr int IDC_ADSET_INPUT_LABEL = 1034;
inline constexpr int IDC_ADSET_PERIOD_LABEL = 1035;
inline constexpr int IDC_ADSET_MEMORY_LABEL = 1036;
inline constexpr int IDC_ADSET_TRIGGER_LABEL = 1037;
inline constexpr int IDC_ADSET_INPUT = 1038;
inline constexpr int IDC_ADSET_PERIOD = 1039;
inline constexpr int IDC_ADSET_UNIT = 1040;
inline constexpr int IDC_ADSET_MEMORY = 1041;
inline constexpr int IDC_ADSET_TRIGGER = 1042;

// The pictures of app/ad/bitmaps: the tiles greyed while a run goes on.
inline constexpr UINT IDB_START_GREYED = 154;
inline constexpr UINT IDB_SETTINGS_GREYED = 156;
