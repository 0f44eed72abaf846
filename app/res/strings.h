// The program's string table (string_table.inc).
#pragma once

#include <span>

#include "platform/core/resources.h"

namespace krv {

// Every entry of the table, in the order of the data.
std::span<const StringResource> AppStrings();
// Makes the table the program's strings, for LoadString; the program does this at start.
void RegisterAppStrings();

}  // namespace krv
