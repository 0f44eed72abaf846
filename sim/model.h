// The three adapter models and what each of them carries.
#pragma once

#include <optional>
#include <string_view>

namespace krv::sim {

// The values are the link's AdapterModel numbers.
enum class Model { kMx10 = 0, kAi10 = 1, kAo10 = 2 };

// "KRV-MX10", "KRV-AI10", "KRV-AO10".
std::string_view ModelName(Model model);
// Accepts the names above in any letter case.
std::optional<Model> ParseModel(std::string_view name);

inline bool HasAnalogInput(Model model) { return model != Model::kAo10; }
inline bool HasAnalogOutput(Model model) { return model != Model::kAi10; }

}  // namespace krv::sim
