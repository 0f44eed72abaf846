// krv._krv, the compiled part of the Python module: the adapter client (client/) as Python
// objects. Calls that wait on the line release the GIL and let Ctrl-C end the wait; a failure
// is raised as _krv.Failure(kind, box, cause, command), which krv turns into its exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "client/adapter_client.h"
#include "client/attached.h"
#include "client/settings.h"
#include "krv/version.h"
#include "platform/core/serial.h"
#include "platform/core/text.h"
#include "platform/core/whole_file.h"
#include "python/interrupt_guard.h"
#ifdef KRV_PYTHON_INPROCESS_SIMULATOR
#include "python/inprocess_simulator.h"
#endif
#include "tools/capture/formats.h"
#include "tools/capture/library_formats.h"

namespace py = pybind11;

namespace krv::python {
namespace {

using client::AdapterClient;
using client::Failure;
using client::Outcome;

// The strong reference made at module initialisation and not released here, so the class outlives
// whatever Python does to the module's attribute. Raise needs it set.
PyObject* g_failure = nullptr;  // _krv.Failure

// These words reach Python as the failure's first argument, so changing one changes what callers
// compare against. There is no default case, which lets the compiler point out a new kind left
// without a name; the return after the switch serves values outside the enumeration.
std::string KindName(Failure::Kind kind) {
  switch (kind) {
    case Failure::Kind::kNoAdapter: return "no-adapter";
    case Failure::Kind::kTimeout: return "timeout";
    case Failure::Kind::kLineClosed: return "line-closed";
    case Failure::Kind::kResponse: return "response";
    case Failure::Kind::kSendFailed: return "send-failed";
    case Failure::Kind::kRefused: return "refused";
    case Failure::Kind::kInvalid: return "invalid";
    case Failure::Kind::kInterrupted: return "interrupted";
  }
  return "unknown";
}

// Needs the GIL, so call it after Blocking has returned, not inside its callable.
// PyErr_CheckSignals runs the pending Python handlers and is non-zero when one of them raised;
// that exception is then passed on as it is. On a thread that does not run handlers, or when the
// handler raises nothing, it gives 0 and the caller gets an ordinary Failure of kind
// "interrupted".
[[noreturn]] void Raise(const Failure& failure) {
  // An interrupt raises what Python's own SIGINT handler raises (KeyboardInterrupt), in the
  // thread that runs Python's handlers.
  if (failure.kind == Failure::Kind::kInterrupted && PyErr_CheckSignals() != 0) {
    throw py::error_already_set();
  }
  // Calling the class with four arguments makes them the exception's args tuple, so their order is
  // part of the interface with the Python side. The error is set as Python's current one first,
  // because error_already_set picks up whatever is pending when it is built.
  py::object error = py::reinterpret_borrow<py::object>(g_failure)(
      KindName(failure.kind), failure.box, failure.cause, failure.command);
  PyErr_SetObject(g_failure, error.ptr());
  throw py::error_already_set();
}

// Takes the outcome by value so that the result can be moved out instead of copied. A failure does
// not return: Raise leaves by exception.
template <class T>
T ValueOf(Outcome<T> outcome) {
  if (!outcome) Raise(outcome.failure());
  return std::move(outcome.value());
}

void Check(const Outcome<void>& outcome) {
  if (!outcome) Raise(outcome.failure());
}

// Runs `call` with the GIL released and Ctrl-C interrupting its wait.
template <class Call>
auto Blocking(Call call) {
  // The order of these two matters. The guard is built before the GIL is let go and destroyed
  // after it is taken back, so it covers the whole stretch without the GIL. The callable, and the
  // making of its result, run inside that stretch and must not touch Python objects; failures
  // travel out as an Outcome and are raised by the caller.
  InterruptGuard guard;
  py::gil_scoped_release release;
  return call();
}

// A string is parsed as a period's name and a number is taken as seconds; a Python int arrives as
// a double. Both ways end in the same ValueError when no period matches, so the result is always a
// valid one.
client::Period PeriodOf(const std::variant<double, std::string>& value) {
  std::optional<client::Period> period;
  if (const auto* text = std::get_if<std::string>(&value)) {
    period = client::ParsePeriod(*text);
  } else {
    period = client::PeriodOfSeconds(std::get<double>(value));
  }
  if (!period) {
    throw py::value_error("the period is one of " + client::AllowedPeriods() +
                          " (or their length in seconds)");
  }
  return *period;
}

// The position in the list is the PortMode value, so "push-pull" gives 2. ModeName holds the same
// list for the way back; the two must keep the same words in the same order.
PortMode ModeOf(const std::string& name) {
  constexpr const char* kModes[] = {"input", "open-drain", "push-pull", "adc"};
  for (int i = 0; i < 4; ++i) {
    if (name == kModes[i]) return i;
  }
  throw py::value_error("the mode is 'input', 'open-drain', 'push-pull' or 'adc', not '" + name +
                        "'");
}

std::string ModeName(PortMode mode) {
  constexpr const char* kModes[] = {"input", "open-drain", "push-pull", "adc"};
  return mode >= 0 && mode < 4 ? kModes[mode] : "unknown";
}

// One open adapter. close() lets it go at once; a call still running on another thread
// keeps the client until it returns.
class Link {
 public:
  // A missing device becomes the empty string. Opening waits without the GIL, and a failure raises
  // from the constructor, so no half-open Link reaches Python.
  Link(std::optional<int> port, std::optional<std::string> device) {
    client::Target target{port, device.value_or("")};
    m_client = ValueOf(Blocking([&] { return AdapterClient::Open(target); }));
  }

  void Close() { m_client.reset(); }
  bool Closed() const { return !m_client; }

  // Hands out a shared reference of its own, not the member, which is what lets Close() run during
  // a call. After Close() it raises ValueError, so each caller gets a usable client or an
  // exception.
  std::shared_ptr<AdapterClient> Client() const {
    if (!m_client) throw py::value_error("the adapter is closed");
    return m_client;
  }

 private:
  std::shared_ptr<AdapterClient> m_client;
};

// With no owner object given, the array copies the samples. Each read of the property makes a new
// array, and writing into it leaves the record alone.
py::array_t<double> VoltsOf(const capture::Record& record) {
  return py::array_t<double>(static_cast<py::ssize_t>(record.volts.size()), record.volts.data());
}

// Through the formats krvctl writes, each file written whole or not at all.
void Save(const capture::Record& record, const std::filesystem::path& file) {
  std::vector<capture::CaptureFormat> formats = capture::OwnFormats();
  for (capture::CaptureFormat& f : capture::LibraryFormats()) formats.push_back(std::move(f));
  const std::optional<capture::CaptureFormat> format = capture::FormatForFileIn(formats, file);
  if (!format) {
    std::string known;
    for (const capture::CaptureFormat& f : formats) {
      // Extensions are stored without their dot, so "a" and "b" are listed as ".a, .b".
      for (const std::string& e : f.extensions) known += (known.empty() ? "." : ", .") + e;
    }
    throw py::value_error("no writer for '" + file.extension().string() +
                          "' files; known: " + known);
  }
  // TRY leaves the enclosing function with an error, and Save returns void, so the lambda gives it
  // a function that can return one. Failures to open and to write thus meet in the one check
  // below.
  ErrorOr<void> written = [&]() -> ErrorOr<void> {
    WholeFile whole = TRY(WholeFile::Open(file, format->streams));
    return capture::WriteCaptureFile(record, *format, whole, {});
  }();
  if (!written) {
    PyErr_SetString(PyExc_OSError, written.error().message().c_str());
    throw py::error_already_set();
  }
}

}  // namespace
}  // namespace krv::python

PYBIND11_MODULE(_krv, m) {
  using namespace krv;
  using namespace krv::python;
  m.doc() = "The compiled part of krv: use the krv package, not this module.";

  // PyErr_NewException needs the dotted name to tell module from class. Setting the attribute
  // takes a further reference, so g_failure keeps its own.
  g_failure = PyErr_NewException("krv._krv.Failure", PyExc_Exception, nullptr);
  m.attr("Failure") = py::handle(g_failure);

  m.def("find", [] {
    auto attached = ValueOf(client::FindAttached());
    py::list found;
    for (const client::Attached& a : attached) {
      // Adapters not in service are left out, so an empty list can also mean that some were found
      // but none is usable.
      if (!a.inService) continue;
      found.append(
          py::make_tuple(a.port, client::ModelText(a.model),
                         a.tty.empty() ? ToUtf8(client::DeviceName(a.port)) : a.tty.string()));
    }
    return found;
  });
  m.def("check_period", [](const std::variant<double, std::string>& value) {
    client::Period p = PeriodOf(value);
    // A record with just its period filled in, so the text and seconds come from the same
    // functions that describe a real capture. No adapter is needed.
    capture::Record r;
    r.periodIndex = p.index;
    r.periodUnit = p.unit;
    return py::make_tuple(capture::PeriodText(r), capture::PeriodSeconds(r));
  });

  // No constructor is bound, so Python gets records from Link.capture and cannot make its own. The
  // input and trigger properties use the stored numbers directly as indexes into the name tables.
  py::class_<capture::Record>(m, "Record")
      .def_property_readonly("volts", &VoltsOf)
      .def_readonly("model", &capture::Record::model)
      .def_readonly("channel", &capture::Record::channel)
      .def_property_readonly(
          "input", [](const capture::Record& r) { return capture::kInputNames[r.inputMode]; })
      .def_property_readonly(
          "trigger", [](const capture::Record& r) { return capture::kTriggerNames[r.trigger]; })
      .def_property_readonly("period_nanos",
                             [](const capture::Record& r) { return capture::PeriodNanos(r); })
      .def_property_readonly("period_text",
                             [](const capture::Record& r) { return capture::PeriodText(r); })
      .def_property_readonly(
          "start_ms",
          [](const capture::Record& r) {
            // Counts from the epoch of the start's clock and cuts off the fraction: 1.9996 s gives
            // 1999.
            return std::chrono::duration_cast<std::chrono::milliseconds>(r.start.time_since_epoch())
                .count();
          })
      .def("save", &Save, py::arg("path"));

  // Neither constructor argument has a default: Python must pass both, with None for one it does
  // not want to give.
  py::class_<Link>(m, "Link")
      .def(py::init<std::optional<int>, std::optional<std::string>>(), py::arg("port"),
           py::arg("device"))
      .def("close", &Link::Close)
      .def_property_readonly("closed", &Link::Closed)
      .def_property_readonly("port", [](const Link& l) { return l.Client()->port(); })
      .def_property_readonly("model", [](const Link& l) { return l.Client()->ModelName(); })
      .def_property_readonly("device", [](const Link& l) { return l.Client()->device(); })
      .def_property_readonly("identification",
                             [](const Link& l) { return l.Client()->identification(); })
      .def("read_inputs",
           [](const Link& l) {
             // Taken before Blocking for two reasons: a closed link must raise while the GIL is
             // held, and this local reference keeps the client alive if another thread closes the
             // link during the wait.
             auto c = l.Client();
             return ValueOf(Blocking([&] { return c->ReadInputs(); }));
           })
      .def(
          "capture",
          [](const Link& l, int channel, int samples,
             const std::variant<double, std::string>& period, const std::string& trigger,
             const std::string& input, std::optional<double> timeout) {
            // All settings are checked before the client is asked for and the GIL released, since
            // a bad one raises a Python exception. A wrong period is therefore reported even on a
            // closed link, and nothing has been sent.
            client::CaptureSettings s;
            s.channel = channel;
            s.samples = samples;
            s.period = PeriodOf(period);
            auto source = client::TriggerOf(trigger);
            if (!source)
              throw py::value_error("the trigger is None or one of " + client::TriggerNames());
            s.trigger = *source;
            if (input != "single" && input != "differential")
              throw py::value_error("the input is 'single' or 'differential'");
            s.inputMode = input == "differential" ? 1 : 0;
            // None stays an empty optional here; it is not turned into 0.
            s.timeoutSeconds = timeout;
            s.program = VersionLine("python3-krv");
            auto c = l.Client();
            return ValueOf(Blocking([&] { return c->Capture(s); }));
          },
          py::arg("channel"), py::arg("samples"), py::arg("period"), py::arg("trigger"),
          py::arg("input"), py::arg("timeout"))
      .def("write_da",
           [](const Link& l, int channel, double volts) {
             auto c = l.Client();
             return ValueOf(Blocking([&] { return c->WriteDa(channel, volts); }));
           })
      .def("port_mode",
           [](const Link& l, int port) { return ModeName(l.Client()->PortModeOf(port)); })
      .def("set_port_mode",
           [](const Link& l, int port, const std::string& mode) {
             // Translated first, so an unknown mode name raises ValueError before the adapter is
             // touched.
             const PortMode wanted = ModeOf(mode);
             auto c = l.Client();
             Check(Blocking([&] { return c->SetPortMode(port, wanted); }));
           })
      .def("read_port_level",
           [](const Link& l, int port) {
             auto c = l.Client();
             return ValueOf(Blocking([&] { return c->ReadPortLevel(port); }));
           })
      .def("set_port_level",
           [](const Link& l, int port, int level) {
             auto c = l.Client();
             Check(Blocking([&] { return c->SetPortLevel(port, level); }));
           })
      .def("read_port_voltage", [](const Link& l) {
        auto c = l.Client();
        return ValueOf(Blocking([&] { return c->ReadPortVoltage(); }));
      });
#ifdef KRV_PYTHON_INPROCESS_SIMULATOR
  // Without the macro the module simply has no insim attribute.
  AddInProcessSimulator(m);
#endif
}
