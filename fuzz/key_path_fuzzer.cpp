// krvreg's key paths, and its commands on them, in a private registry: any KEY, NAME and DATA
// a script could pass.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_root.h"
#include "tools/cli/exit_codes.h"
#include "tools/krvreg/commands.h"
#include "tools/krvreg/key_path.h"

using krv::cli::kExitFailed;
using krv::cli::kExitSucceeded;
using krv::cli::kExitUsage;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  krv::fuzz::FuzzRoot();
  FuzzedDataProvider input(data, size);
  std::string key = input.ConsumeRandomLengthString(600);
  krvreg::Argument name;
  if (input.ConsumeBool()) name = input.ConsumeRandomLengthString(300);
  krvreg::Argument value;
  if (name && input.ConsumeBool()) value = input.ConsumeRandomLengthString(300);
  bool write = input.ConsumeBool();
  krvreg::ParseKeyPath(key);
  // Every command ends in one of its three statuses, and a failure says why in one line.
  auto check = [](int status, const std::ostringstream& err) {
    bool said = err.str().rfind("krvreg: ", 0) == 0 && err.str().back() == '\n';
    if (status == kExitSucceeded ? !err.str().empty()
                                 : (status != kExitFailed && status != kExitUsage) || !said) {
      __builtin_trap();
    }
    return status;
  };
  std::ostringstream out;
  std::ostringstream err[5];
  check(krvreg::Query(key, name, out, err[0]), err[0]);
  check(krvreg::List(key, out, err[1]), err[1]);
  // What is added is removed again, so the registry stays small from one input to the next.
  if (write && check(krvreg::Add(key, name, value, false, out, err[2]), err[2]) == kExitSucceeded) {
    check(krvreg::Delete(key, name, out, err[3]), err[3]);
    if (name) krvreg::Delete(key, std::nullopt, out, err[4]);
  }
  return 0;
}
