// The three adapter models and what each of them carries.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace krv::sim {

// The values are the link's AdapterModel numbers.
enum class Model { kMx10 = 0, kAi10 = 1, kAo10 = 2 };

// "KRV-MX10", "KRV-AI10", "KRV-AO10".
std::string_view ModelName(Model model);
// Accepts the names above in any letter case.
std::optional<Model> ParseModel(std::string_view name);

// The simulated card's identifier, "VELMOR_DEVICES-KRV-MX10-SIM": the port finder takes it for
// the model, and a look at the registry tells it from a real adapter.
std::wstring PnpId(Model model);

inline bool HasAnalogInput(Model model) { return model != Model::kAo10; }
inline bool HasAnalogOutput(Model model) { return model != Model::kAi10; }

}  // namespace krv::sim
