#include "app/res/strings.h"

#include "app/res/resource.h"

namespace krv {
namespace {

// L"" makes each UTF-8 literal of the data a wide one.
#define KRV_STRING(id, text) {id, L"" text},
const StringResource kStrings[] = {
#include "app/res/string_table.inc"
};
#undef KRV_STRING

}  // namespace

std::span<const StringResource> AppStrings() { return kStrings; }

void RegisterAppStrings() { RegisterStringTable(kStrings); }

}  // namespace krv
