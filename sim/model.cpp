/*
 * Answers the simulator's questions about adapter models from the shared table model::kModels,
 * whose order also sets the order of the choices.
 */
#include "sim/model.h"

#include <cctype>

namespace krv::sim {
namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::toupper is undefined for a negative char, hence the casts.
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string_view ModelName(Model model) { return model::TraitsOf(model).name; }

std::wstring PnpId(Model model) { return std::wstring(model::TraitsOf(model).pnpId) + L"-SIM"; }

std::string ModelChoices() {
  std::string choices;
  for (std::size_t i = 0; i < model::kModels.size(); ++i) {
    // With three models, i = 1 puts ", " before its name and i = 2, the last, " or ".
    if (i > 0) choices += i + 1 == model::kModels.size() ? " or " : ", ";
    choices += model::kModels[i].name;
  }
  return choices;
}

std::optional<Model> ParseModel(std::string_view name) {
  for (const model::ModelTraits& traits : model::kModels) {
    if (SameIgnoringCase(name, traits.name)) return traits.model;
  }
  return std::nullopt;
}

}  // namespace krv::sim
