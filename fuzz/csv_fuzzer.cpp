// The CSV reader of krvctl show on any text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/show_checks.h"
#include "tools/capture/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built from pointer and size, so zero bytes in the input reach the reader too.
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  krv::ErrorOr<krv::capture::Record> result = krv::capture::ReadCsv(in);
  if (!result) {
    // A refusal is a normal result, but its error is checked as well.
    krv::fuzz::CheckRefusal(result.error());
    return 0;
  }
  krv::fuzz::CheckShown(*result, krv::capture::PeriodSeconds(*result));
  return 0;
}
