// The simulator's protocol engine on whatever a host sends: the input picks the model, then
// alternates bytes received with time passing, so half commands, runs and notices mix.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  krv::sim::Engine engine(static_cast<krv::sim::Model>(input.ConsumeIntegralInRange(0, 2)));
  if (input.ConsumeBool()) engine.SetAutoTrigger(input.ConsumeIntegralInRange<krv::Millis>(0, 50));
  std::vector<krv::sim::Output> out;
  krv::Millis now = 0;
  while (input.remaining_bytes() > 0) {
    std::string bytes = input.ConsumeRandomLengthString(64);
    engine.Receive(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                   now, out);
    now += input.ConsumeIntegralInRange<krv::Millis>(0, 4000);
    engine.AdvanceTo(now, out);
    for (const krv::sim::Output& output : out) {
      if (output.at > now) __builtin_trap();  // nothing is sent before its time has come
    }
    out.clear();
  }
  return 0;
}
