#include "tools/capture/sigrok.h"

#include <stdlib.h>

#include <libsigrok/libsigrok.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "platform/core/whole_file.h"

namespace krv::capture {
namespace {

constexpr const char* kHeaderEntry = "krvctl-header";
// Bounds the float copy WriteSigrok makes: 10000 samples go out as 4096, 4096 and 1808.
constexpr std::size_t kPacketSamples = 4096;

// The library for the whole process: one context, and one device instance per model and
// channel. libsigrok 0.5 has no public way to free a user device instance, so they are kept
// (and stay reachable) until the process ends instead of being leaked one per file.
class Library {
 public:
  static Library& Get() {
    // Built on the first call. A failed start is kept too: later calls find context() null and
    // report the same error().
    static Library library;
    return library;
  }
  ~Library() {
    if (m_context) sr_exit(m_context);
  }

  sr_context* context() const { return m_context; }
  const std::string& error() const { return m_error; }

  sr_dev_inst* Device(const std::string& model, int channel) {
    std::string name = "CH" + std::to_string(channel);
    // A reference to the map's slot, null when the key is new, so assigning to it stores the
    // instance. A key reads "KRV-MX10/CH0". The instance is shared and not the caller's to free.
    sr_dev_inst*& sdi = m_devices[model + "/" + name];
    if (!sdi) {
      sdi = sr_dev_inst_user_new("Velmor Devices", model.c_str(), nullptr);
      sr_dev_inst_channel_add(sdi, 0, SR_CHANNEL_ANALOG, name.c_str());
    }
    return sdi;
  }

 private:
  Library() {
    sr_log_loglevel_set(SR_LOG_ERR);
    if (int rc = sr_init(&m_context); rc != SR_OK) {
      m_context = nullptr;
      m_error = std::string("libsigrok did not start: ") + sr_strerror(rc);
    }
  }

  sr_context* m_context = nullptr;
  std::string m_error;
  std::map<std::string, sr_dev_inst*> m_devices;
};

// Some output modules of libsigrok 0.5.2 (wav, analog) release their option defaults and
// value lists when an output of theirs is freed, yet keep pointing at them, so a second
// output of the module in one process would start from freed ones. Forgetting them after each
// output makes the module build them anew when next asked; for the modules that do not
// release them (csv) that leaves their few hundred bytes to the process, once per file.
class ModuleOptions {
 public:
  explicit ModuleOptions(const sr_output_module* module)
      : m_options(sr_output_options_get(module)) {}
  ~ModuleOptions() {
    // In WriteSigrok this runs after sr_output_free, when the module may have released the values,
    // so the pointers are dropped and not released again. The array alone is freed, as the options
    // it points to belong to the module.
    if (!m_options) return;
    for (const sr_option** option = m_options; *option; ++option) {
      auto* writable = const_cast<sr_option*>(*option);
      writable->def = nullptr;
      writable->values = nullptr;
    }
    g_free(m_options);
  }
  ModuleOptions(const ModuleOptions&) = delete;
  ModuleOptions& operator=(const ModuleOptions&) = delete;

 private:
  const sr_option** m_options;
};

std::vector<std::string> Extensions(const sr_output_module* module) {
  std::vector<std::string> list;
  if (const char* const* e = sr_output_extensions_get(module)) {
    for (; *e; ++e) list.emplace_back(*e);
  }
  return list;
}

bool WritesItsOwnFile(const sr_output_module* module) {
  return sr_output_test_flag(module, SR_OUTPUT_INTERNAL_IO_HANDLING);
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string Le32(std::size_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
          static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
}

// A RIFF LIST/INFO chunk holding `comment` as its ICMT text.
std::string InfoChunk(const std::string& comment) {
  std::string text = comment + '\0';
  if (text.size() % 2 != 0) text += '\0';
  std::string info = "INFO";
  info += "ICMT" + Le32(comment.size() + 1) + text;
  return "LIST" + Le32(info.size()) + info;
}

// libsigrok's wav output streams, so it cannot know the lengths when it writes the header:
// the true RIFF and data chunk lengths go in once all of it is here, and a LIST/INFO chunk
// before the data says how its numbers map to volts.
ErrorOr<void> CompleteWav(std::string& bytes, const std::string& comment) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return Error("libsigrok's wav output wrote no RIFF header");
  }
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    if (bytes.compare(at, 4, "data") == 0) {
      const std::string info = InfoChunk(comment);
      bytes.insert(at, info);
      const std::size_t data = at + info.size();
      bytes.replace(4, 4, Le32(bytes.size() - 8));
      bytes.replace(data + 4, 4, Le32(bytes.size() - data - 8));
      return {};
    }
    at += 8 + Get32(bytes, at + 4);
  }
  return Error("libsigrok's wav output wrote no data chunk");
}

std::string WavComment(const Record& record) {
  return "volts = sample x " + FixedNumber(kWavVoltsAtOne, 1) + " (1.0 is " +
         FixedNumber(kWavVoltsAtOne, 1) + " V); " + record.model + " channel " +
         std::to_string(record.channel) + ", period " + PeriodText(record) + ", " +
         std::to_string(SampleRateHz(record)) + " Hz as written; " + IsoTime(record.start);
}

// The record through `module` as a sigrok driver's feed: the bytes of a module that hands
// them back, or, for one that writes its own file (srzip), nothing but that file at `file`.
// `name` is the file as the user knows it, for messages.
ErrorOr<std::string> RunModule(const sr_output_module* module, const Record& record,
                               const std::filesystem::path& file, const std::string& name) {
  Library& library = Library::Get();
  if (!library.context()) return Error(library.error());
  const std::string format = sr_output_id_get(module);
  if (SampleRateHz(record) == 0) return Error("the capture has no sampling period");
  // Some modules (wav) write their header only with the first samples.
  if (record.volts.empty()) return Error("the capture holds no samples for " + name);

  sr_dev_inst* device = library.Device(record.model, record.channel);
  auto* channel = static_cast<sr_channel*>(sr_dev_inst_channels_get(device)->data);
  ModuleOptions options(module);
  const sr_output* output = sr_output_new(module, nullptr, device, file.c_str());
  if (!output) return Error("libsigrok's " + format + " output did not start");

  std::string bytes;
  bool sent = true;
  auto send = [&](int type, const void* payload) {
    sr_datafeed_packet packet{.type = static_cast<uint16_t>(type), .payload = payload};
    GString* text = nullptr;
    if (sr_output_send(output, &packet, &text) != SR_OK) sent = false;
    if (text) {
      bytes.append(text->str, text->len);
      g_string_free(text, TRUE);
    }
  };

  auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(record.start.time_since_epoch())
          .count();
  sr_datafeed_header header{.feed_version = 1,
                            .starttime = {.tv_sec = static_cast<time_t>(micros / 1'000'000),
                                          .tv_usec = static_cast<suseconds_t>(micros % 1'000'000)}};
  send(SR_DF_HEADER, &header);

  sr_config rate{.key = SR_CONF_SAMPLERATE,
                 .data = g_variant_ref_sink(g_variant_new_uint64(SampleRateHz(record)))};
  GSList* config = g_slist_append(nullptr, &rate);
  sr_datafeed_meta meta{.config = config};
  send(SR_DF_META, &meta);
  g_slist_free(config);
  g_variant_unref(rate.data);

  GSList* channels = g_slist_append(nullptr, channel);
  sr_analog_encoding encoding{.unitsize = sizeof(float),
                              .is_signed = TRUE,
                              .is_float = TRUE,
                              .is_bigendian = G_BYTE_ORDER == G_BIG_ENDIAN,
                              .digits = 6,
                              .is_digits_decimal = TRUE,
                              .scale = {1, 1},
                              .offset = {0, 1}};
  sr_analog_meaning meaning{
      .mq = SR_MQ_VOLTAGE, .unit = SR_UNIT_VOLT, .mqflags = SR_MQFLAG_DC, .channels = channels};
  sr_analog_spec spec{.spec_digits = 6};
  // The wav's numbers are scaled here: libsigrok 0.5.2's wav "scale" option divides by its
  // value, though it says it multiplies, so a later release may well turn it round.
  const double factor = format == "wav" ? 1.0 / kWavVoltsAtOne : 1.0;
  std::vector<float> values;
  // After a failure (a full disk) the rest would only fail again.
  for (std::size_t first = 0; sent && first < record.volts.size(); first += kPacketSamples) {
    std::size_t count = std::min(kPacketSamples, record.volts.size() - first);
    values.clear();
    for (std::size_t k = first; k < first + count; ++k) {
      values.push_back(static_cast<float>(record.volts[k] * factor));
    }
    sr_datafeed_analog analog{.data = values.data(),
                              .num_samples = static_cast<uint32_t>(count),
                              .encoding = &encoding,
                              .meaning = &meaning,
                              .spec = &spec};
    send(SR_DF_ANALOG, &analog);
  }
  g_slist_free(channels);
  send(SR_DF_END, nullptr);
  if (sr_output_free(output) != SR_OK) sent = false;
  if (!sent) return Error("libsigrok's " + format + " output failed");
  if (format == "wav") TRY(CompleteWav(bytes, WavComment(record)));
  return bytes;
}

// Whether `module` writes analog samples. libsigrok tells no module's data kinds, so each is
// given a short and a longer capture: one that carries the samples writes at least a byte for
// each one more (vcd, bits, hex and the other logic formats write their few header bytes
// either way).
bool CarriesAnalog(const sr_output_module* module) {
  Record probe;
  probe.model = "probe";
  std::uint32_t seed = 12345;
  auto sizeWith = [&](std::size_t samples) -> std::size_t {
    probe.volts.resize(samples);
    for (double& v : probe.volts) v = (seed = seed * 1103515245u + 12345u) % 65536 * 2.45 / 65535;
    if (!WritesItsOwnFile(module)) {
      ErrorOr<std::string> bytes = RunModule(module, probe, "", "probe");
      return bytes ? bytes->size() : 0;
    }
    std::string folder = (std::filesystem::temp_directory_path() / "krvctl-probe-XXXXXX").string();
    if (!mkdtemp(folder.data())) return 0;
    const std::filesystem::path file = std::filesystem::path(folder) / "probe";
    std::size_t size = 0;
    std::error_code error;
    if (RunModule(module, probe, file, "probe")) size = std::filesystem::file_size(file, error);
    std::filesystem::remove_all(folder, error);
    return error ? 0 : size;
  };
  const std::size_t few = sizeWith(64), many = sizeWith(1024);
  return many >= few + 1024 - 64;
}

std::string HeaderText(const Record& record) {
  std::string text;
  for (const auto& [name, value] : HeaderFields(record)) text += name + ": " + value + "\n";
  return text;
}

ErrorOr<void> AddHeaderEntry(const std::filesystem::path& file, const Record& record) {
  int rc = 0;
  zip_t* archive = zip_open(file.c_str(), 0, &rc);
  if (!archive) return Error("cannot reopen " + file.string() + " to add the header");
  std::string text = HeaderText(record);
  // With the last argument 0 libzip neither copies nor frees the buffer, and it reads it in
  // zip_close, so `text` must live until then.
  zip_source_t* source = zip_source_buffer(archive, text.data(), text.size(), 0);
  if (!source || zip_file_add(archive, kHeaderEntry, source, ZIP_FL_OVERWRITE) < 0) {
    // zip_file_add takes the source over when it succeeds; after a failure it is still ours to
    // free.
    if (source) zip_source_free(source);
    // The message belongs to the archive, so it is copied before zip_discard.
    std::string error = zip_strerror(archive);
    zip_discard(archive);
    return Error("cannot add the header: " + error);
  }
  if (zip_close(archive) < 0) {
    std::string error = zip_strerror(archive);
    zip_discard(archive);
    return Error("cannot add the header: " + error);
  }
  return {};
}

}  // namespace

std::vector<OutputFormat> OutputFormats() {
  // Asked once: the modules are the same for the life of the process.
  static const std::vector<OutputFormat> formats = [] {
    std::vector<OutputFormat> list;
    if (!Library::Get().context()) return list;
    if (const sr_output_module** modules = sr_output_list()) {
      for (; *modules; ++modules) {
        // krvctl writes its own CSV, with the time column and rate libsigrok's lacks; that one
        // (which also keeps the unit text of every file it writes) is not offered.
        if (std::strcmp(sr_output_id_get(*modules), "csv") == 0) continue;
        if (!CarriesAnalog(*modules)) continue;
        list.push_back({sr_output_id_get(*modules), sr_output_description_get(*modules),
                        Extensions(*modules), !WritesItsOwnFile(*modules)});
      }
    }
    return list;
  }();
  return formats;
}

std::string FormatForFile(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // An empty extension or a lone dot names nothing. Past the dot the spelling must match, capitals
  // too, and of modules that share an extension the first in the library's order wins.
  if (extension.size() < 2) return "";
  extension.erase(0, 1);
  for (const OutputFormat& format : OutputFormats()) {
    for (const std::string& e : format.extensions) {
      if (e == extension) return format.id;
    }
  }
  return "";
}

ErrorOr<void> WriteSigrok(const Record& record, WholeFile& file, const std::string& format) {
  if (!Library::Get().context()) return Error(Library::Get().error());
  const sr_output_module* module = sr_output_find(const_cast<char*>(format.c_str()));
  if (!module) return Error("libsigrok has no output format '" + format + "'");
  if (!WritesItsOwnFile(module)) {
    std::string bytes = TRY(RunModule(module, record, file.path(), file.target().string()));
    return file.Write(bytes);
  }
  if (file.direct()) return Error("libsigrok's " + format + " output writes only regular files");
  TRY(RunModule(module, record, file.path(), file.target().string()));
  if (format == "srzip") TRY(AddHeaderEntry(file.path(), record));
  return {};
}

ErrorOr<void> WriteSigrok(const Record& record, const std::filesystem::path& file,
                          const std::string& format) {
  const sr_output_module* module = sr_output_find(const_cast<char*>(format.c_str()));
  if (!module) return Error("libsigrok has no output format '" + format + "'");
  WholeFile whole = TRY(WholeFile::Open(file, !WritesItsOwnFile(module)));
  TRY(WriteSigrok(record, whole, format));
  return whole.Commit();
}

// Asked of the library in use at run time, not taken from its headers.
std::string LibsigrokVersion() { return sr_package_version_string_get(); }

std::string LibzipVersion() { return zip_libzip_version(); }

}  // namespace krv::capture
