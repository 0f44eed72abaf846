/*
 * Converts between models, their names and the identifier the simulated card registers under.
 */
#include "sim/model.h"

#include <array>
#include <cctype>

#include "platform/core/text.h"

namespace krv::sim {
namespace {

// Indexed by the number of the Model, so the order must follow the enum: kAi10 = 1 gives
// "KRV-AI10", and ParseModel("krv-ao10") finds index 2, kAo10.
constexpr std::array<std::string_view, 3> kNames = {"KRV-MX10", "KRV-AI10", "KRV-AO10"};

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view ModelName(Model model) { return kNames[static_cast<std::size_t>(model)]; }

std::wstring PnpId(Model model) {
  return L"VELMOR_DEVICES-" + FromUtf8(ModelName(model)) + L"-SIM";
}

std::optional<Model> ParseModel(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (SameIgnoringCase(name, kNames[i])) return static_cast<Model>(i);
  }
  return std::nullopt;
}

}  // namespace krv::sim
