// The session-file (.sr) reader of krvctl show on any bytes. An input that starts as a zip
// archive does ("PK") is read as it is; any other is split into the entries of an archive
// made here (version, metadata, krvctl-header, samples in chunks), so that the fuzzer reaches
// past the archive's CRCs to the metadata, the header and the samples.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/show_checks.h"
#include "fuzzer/FuzzedDataProvider.h"
#include "tools/capture/session_file.h"

namespace {

// The archive of the entries, stored uncompressed.
std::string Archive(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(memory);
  zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  std::string bytes;
  if (zip_close(archive) == 0 && zip_source_open(memory) == 0) {
    zip_source_seek(memory, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(zip_source_tell(memory)));
    zip_source_seek(memory, 0, SEEK_SET);
    zip_source_read(memory, bytes.data(), bytes.size());
    zip_source_close(memory);
  } else {
    zip_discard(archive);
  }
  zip_source_free(memory);
  zip_error_fini(&error);
  return bytes;
}

std::string FromEntries(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::vector<std::pair<std::string, std::string>> entries = {
      {"version", input.ConsumeBool() ? "2" : input.ConsumeRandomLengthString(4)},
      {"metadata", input.ConsumeRandomLengthString(512)}};
  if (input.ConsumeBool())
    entries.emplace_back("krvctl-header", input.ConsumeRandomLengthString(512));
  const std::string key = std::to_string(input.ConsumeIntegralInRange(1, 3));
  const int chunks = input.ConsumeIntegralInRange(1, 3);
  for (int c = 1; c <= chunks; ++c) {
    std::string samples =
        c == chunks ? input.ConsumeRemainingBytesAsString() : input.ConsumeRandomLengthString(256);
    entries.emplace_back("analog-1-" + key + "-" + std::to_string(c), std::move(samples));
  }
  return Archive(entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string archive = raw.starts_with("PK") ? std::string(raw) : FromEntries(data, size);
  krv::ErrorOr<krv::capture::SessionCapture> result = krv::capture::ReadSession(archive);
  if (!result) {
    krv::fuzz::CheckRefusal(result.error());
    return 0;
  }
  if (result->samplerateHz == 0) __builtin_trap();
  krv::fuzz::CheckPrintable(result->channel);
  krv::fuzz::CheckShown(result->record, 1.0 / static_cast<double>(result->samplerateHz));
  return 0;
}
