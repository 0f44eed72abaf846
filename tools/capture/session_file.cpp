/*
 * Rebuilds a capture from the bytes of a session archive. ReadSession opens it, requires version
 * 2, takes the rate and the one analog channel from the metadata, and adds up the sizes of the
 * chunk entries before reading a sample. A krvctl header, if there is one, fills in the record's
 * settings and must agree with the archive on sample count and rate. Only then are the chunks
 * read, decoded to volts and range-checked. A step that fails ends the read with its reason, and
 * the archive handle is released on the way out.
 */
#include "tools/capture/session_file.h"

#include <glib.h>
#include <libsigrok/libsigrok.h>
#include <zip.h>

#include <bit>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/core/numbers.h"
#include "tools/capture/read_limits.h"
#include "tools/capture/sigrok.h"

namespace krv::capture {
namespace {

// Must equal the name under which sigrok.cpp adds the entry; otherwise a krvctl file would be read
// as one without a header.
constexpr const char* kHeaderEntry = "krvctl-header";
// The version entry, the metadata and krvctl-header are a few lines each.
constexpr zip_uint64_t kMaxTextBytes = 65536;
constexpr std::size_t kSampleBytes = 4;  // libsigrok keeps analog samples as 32-bit floats

struct ArchiveDiscard {
  // Discarding closes the archive without trying to write anything back, which suits one opened
  // read-only.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

ErrorOr<Archive> OpenArchive(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: the archive only borrows these bytes, so they must
  // outlive the Archive returned.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive =
      source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (!archive) {
    // An archive that opens takes over the source; after a failed open it is still ours to free.
    if (source) zip_source_free(source);
    // The message belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string why = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Error("not a session file (" + why + ")");
  }
  zip_error_fini(&error);
  return Archive(archive);
}

// An entry's declared size, when the archive has the entry.
struct Entry {
  zip_uint64_t index = 0;
  zip_uint64_t size = 0;
};

ErrorOr<std::optional<Entry>> FindEntry(zip_t* archive, const std::string& name) {
  zip_int64_t index = zip_name_locate(archive, name.c_str(), 0);
  // A missing entry is an empty result, not an error: ReadSession ends its chunk loop on it and
  // treats the header as optional.
  if (index < 0) return std::optional<Entry>();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
      !(stat.valid & ZIP_STAT_SIZE)) {
    return Error(name + ": " + zip_strerror(archive));
  }
  return std::optional<Entry>(Entry{static_cast<zip_uint64_t>(index), stat.size});
}

// The entry's bytes, which must be as many as it declares (at most `limit`) and match its CRC.
ErrorOr<std::string> ReadEntry(zip_t* archive, const std::string& name, const Entry& entry,
                               zip_uint64_t limit) {
  // Tested before the buffer is allocated, so a huge declared size costs no memory.
  if (entry.size > limit) {
    return Error(name + ": " + std::to_string(entry.size) + " bytes, more than " +
                 std::to_string(limit));
  }
  zip_file_t* file = zip_fopen_index(archive, entry.index, 0);
  if (!file) return Error(name + ": " + zip_strerror(archive));
  std::string bytes(static_cast<std::size_t>(entry.size) + 1, '\0');
  zip_uint64_t done = 0;
  std::string error;
  // One byte more than declared is asked for: an entry that holds more is refused, not cut.
  while (done < bytes.size()) {
    zip_int64_t n = zip_fread(file, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      error = zip_file_strerror(file);
      break;
    }
    // For an entry that declares and holds 8 bytes, the request for a ninth returns 0 here.
    // Reading on to that end is also what makes libzip check the CRC.
    if (n == 0) break;
    done += static_cast<zip_uint64_t>(n);
  }
  zip_fclose(file);
  if (!error.empty()) return Error(name + ": " + error);
  if (done != entry.size) {
    return Error(name + ": " + (done > entry.size ? "more" : "fewer") + " bytes than the " +
                 std::to_string(entry.size) + " it declares");
  }
  // Drops the spare byte.
  bytes.resize(static_cast<std::size_t>(done));
  return bytes;
}

ErrorOr<std::string> ReadTextEntry(zip_t* archive, const std::string& name) {
  std::optional<Entry> entry = TRY(FindEntry(archive, name));
  if (!entry) return Error("no " + name);
  return ReadEntry(archive, name, *entry, kMaxTextBytes);
}

// What the metadata says of the one analog channel.
struct Metadata {
  std::uint64_t samplerateHz = 0;
  int analogKey = 0;  // N of its "analogN" name key and of its entries "analog-1-N-CHUNK"
  std::string channel;
};

ErrorOr<Metadata> ParseMetadata(const std::string& text) {
  std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
  GError* error = nullptr;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, &error)) {
    std::string why = error->message;
    g_error_free(error);
    return Error("metadata: " + why);
  }
  constexpr const char* kDevice = "device 1";
  if (g_key_file_has_group(file.get(), "device 2")) return Error("metadata: more than one device");
  gsize count = 0;
  gchar** keys = g_key_file_get_keys(file.get(), kDevice, &count, nullptr);
  if (!keys) return Error("metadata: no [" + std::string(kDevice) + "]");
  Metadata metadata;
  std::optional<int> totalAnalog;
  int named = 0;
  std::string problem;
  // Problems are noted and end the loop instead of returning from inside it, because the key list
  // still has to be freed below.
  for (gsize i = 0; i < count && problem.empty(); ++i) {
    std::string_view key = keys[i];
    gchar* raw = g_key_file_get_string(file.get(), kDevice, keys[i], nullptr);
    std::string value = raw ? raw : "";
    g_free(raw);
    if (key == "samplerate") {
      // The rate is text with a unit: "200 kHz" gives 200000.
      if (sr_parse_sizestring(value.c_str(), &metadata.samplerateHz) != SR_OK ||
          metadata.samplerateHz == 0) {
        problem = "bad samplerate '" + value + "'";
      }
    } else if (key == "total analog") {
      if (!(totalAnalog = ParseNumber<int>(value))) problem = "bad total analog '" + value + "'";
    } else if (key.starts_with("analog")) {
      // For "analog9" the text after the six letters gives 9. The first such key supplies the
      // number and name; later ones are only counted, for the checks below.
      std::optional<int> n = ParseNumber<int>(key.substr(6));
      if (!n || *n < 1) {
        problem = "bad key '" + std::string(key) + "'";
      } else if (++named == 1) {
        metadata.analogKey = *n;
        metadata.channel = value;
      }
    }
  }
  g_strfreev(keys);
  if (!problem.empty()) return Error("metadata: " + problem);
  // An absent total counts as 0, so a file with neither a total nor a named channel passes here
  // and gets the plainer message below.
  if (totalAnalog.value_or(0) != named) {
    return Error("metadata: total analog=" + std::to_string(totalAnalog.value_or(0)) + " but " +
                 std::to_string(named) + " analog channels named");
  }
  if (named == 0) return Error("holds no analog channel");
  if (named > 1) {
    return Error("holds " + std::to_string(named) + " analog channels; show reads one");
  }
  if (metadata.samplerateHz == 0) return Error("metadata: no samplerate");
  return metadata;
}

// krvctl-header's settings and the count of samples it declares.
ErrorOr<std::size_t> ApplyHeader(Record& record, const std::string& text) {
  std::istringstream lines(text);
  std::optional<std::size_t> declared;
  // The newline that ends the text yields no extra line, but a blank line in between fails, having
  // no ": ".
  for (std::string line; std::getline(lines, line);) {
    if (auto applied = ApplyHeaderLine(record, line, declared); !applied) {
      return Error(kHeaderEntry + std::string(": ") + applied.error().message());
    }
  }
  // Stricter than CheckDeclaredSamples, which accepts a header without a count.
  if (!declared) return Error(kHeaderEntry + std::string(": no samples"));
  return *declared;
}

double LittleEndianFloat(const char* bytes) {
  std::uint32_t bits = 0;
  // Starts from the highest byte, so the result does not depend on the machine's byte order: 00 00
  // 80 3F becomes 0x3F800000, which is 1.0.
  for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<unsigned char>(bytes[i]);
  return static_cast<double>(std::bit_cast<float>(bits));
}

}  // namespace

ErrorOr<SessionCapture> ReadSession(std::string_view bytes) {
  Archive archive = TRY(OpenArchive(bytes));
  std::string version = TRY(ReadTextEntry(archive.get(), "version"));
  // The whole entry is compared, so even a newline after the 2 is refused.
  if (version != "2") return Error("session file version '" + version + "', not 2");
  std::string metadataText = TRY(ReadTextEntry(archive.get(), "metadata"));
  Metadata metadata = TRY(ParseMetadata(metadataText));

  // The channel's entries, chunk 1, 2, ... up to the first missing, as libsigrok reads them.
  std::vector<std::pair<std::string, Entry>> chunks;
  zip_uint64_t total = 0;
  const std::string prefix = "analog-1-" + std::to_string(metadata.analogKey) + "-";
  for (int chunk = 1;; ++chunk) {
    std::string name = prefix + std::to_string(chunk);
    std::optional<Entry> entry = TRY(FindEntry(archive.get(), name));
    if (!entry) break;
    if (entry->size % kSampleBytes != 0) {
      return Error(name + ": " + std::to_string(entry->size) + " bytes, not whole samples");
    }
    // total never passes the 4,194,304 bytes allowed, so this subtraction cannot wrap, whereas
    // total + entry->size could with a huge declared size.
    if (entry->size > kMaxSamples * kSampleBytes - total) {
      return Error("more than " + std::to_string(kMaxSamples) + " samples");
    }
    total += entry->size;
    chunks.emplace_back(std::move(name), *entry);
  }
  const std::size_t samples = static_cast<std::size_t>(total / kSampleBytes);
  if (samples == 0) return Error("holds no samples of " + metadata.channel);

  SessionCapture capture;
  capture.channel = metadata.channel;
  capture.samplerateHz = metadata.samplerateHz;
  Record& record = capture.record;
  // Without this entry the record keeps its default settings and gets only the volts.
  std::optional<Entry> header = TRY(FindEntry(archive.get(), kHeaderEntry));
  if (header) {
    capture.krvctlHeader = true;
    std::string headerText = TRY(ReadEntry(archive.get(), kHeaderEntry, *header, kMaxTextBytes));
    std::size_t declared = TRY(ApplyHeader(record, headerText));
    if (declared != samples) {
      return Error(std::string(kHeaderEntry) + " says " + std::to_string(declared) +
                   " samples, the file holds " + std::to_string(samples));
    }
    // Both sides are whole hertz: a period of 5.1 us needs exactly 196078 in the metadata. A
    // header with no period line is compared as 1.02 us, the record's default.
    if (SampleRateHz(record) != metadata.samplerateHz) {
      return Error("the sample rate " + std::to_string(metadata.samplerateHz) +
                   " Hz is not that of " + PeriodText(record));
    }
  }

  record.volts.reserve(samples);
  for (const auto& [name, entry] : chunks) {
    // The entry's own size serves as the limit because the loop above has already bounded the sum.
    std::string data = TRY(ReadEntry(archive.get(), name, entry, entry.size));
    // Sizes were checked to be multiples of 4, so the last step still has four bytes to decode.
    for (std::size_t at = 0; at < data.size(); at += kSampleBytes) {
      record.volts.push_back(LittleEndianFloat(data.data() + at));
    }
  }
  // The header decides the range: with it the volts must fit the converter, without it a megavolt
  // either way is accepted.
  TRY(CheckSamples(record.volts, capture.krvctlHeader));
  return capture;
}

}  // namespace krv::capture
