// The simulator's view of the adapter models, whose table (model/adapter_models.h) says what
// each of them carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/adapter_models.h"

namespace krv::sim {

using model::Model;

// "KRV-MX10", "KRV-AI10", "KRV-AO10".
std::string_view ModelName(Model model);
// The names above as a choice for people: "KRV-MX10, KRV-AI10 or KRV-AO10".
std::string ModelChoices();
// Accepts the names above in any letter case.
std::optional<Model> ParseModel(std::string_view name);

// The simulated card's identifier, "VELMOR_DEVICES-KRV-MX10-SIM": the port finder takes it for
// the model, and a look at the registry tells it from a real adapter.
std::wstring PnpId(Model model);

using model::HasAnalogInput;
using model::HasAnalogOutput;

}  // namespace krv::sim
