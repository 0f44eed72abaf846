// The adapter models and what each of them has, in one table that the application, the port
// finder and the simulator read: a new model is one row here (and its card picture and name in
// the application's resources).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace krv::model {

// The model numbers the application keeps (AdapterModel) and the simulator's models.
enum class Model : std::int32_t { kMx10 = 0, kAi10 = 1, kAo10 = 2 };

struct ModelTraits {
  Model model;
  std::string_view name;     // in the identification answer, "KRV-MX10"
  std::wstring_view pnpId;   // the card's plug-and-play identifier, matched as a prefix
  int adChannels;            // A/D converter channels
  int daChannels;            // D/A converter channels
  int gpioPorts;             // GPIO ports A, B, ...
  bool portAAnalog;          // port A can be the A/D converter's 10-bit input
  unsigned int cardPicture;  // the application's bitmap of the card
  unsigned int displayName;  // the application's string with the model's name
};

// In the order of the model numbers; the port finder and the identification are matched in
// this order too.
inline constexpr auto kModels = std::to_array<ModelTraits>({
    {Model::kMx10, "KRV-MX10", L"VELMOR_DEVICES-KRV-MX10", 2, 2, 4, true, 130, 129},
    {Model::kAi10, "KRV-AI10", L"VELMOR_DEVICES-KRV-AI10", 2, 0, 4, true, 131, 130},
    {Model::kAo10, "KRV-AO10", L"VELMOR_DEVICES-KRV-AO10", 0, 2, 4, false, 132, 131},
});

// The row of model number `number`, or null when no model has that number.
constexpr const ModelTraits* FindModel(std::int32_t number) {
  for (const ModelTraits& traits : kModels) {
    if (static_cast<std::int32_t>(traits.model) == number) return &traits;
  }
  return nullptr;
}

constexpr const ModelTraits& TraitsOf(Model model) {
  return *FindModel(static_cast<std::int32_t>(model));
}

constexpr bool HasAnalogInput(Model model) { return TraitsOf(model).adChannels > 0; }
constexpr bool HasAnalogOutput(Model model) { return TraitsOf(model).daChannels > 0; }

}  // namespace krv::model
