/*
 * Lets Python tests drive a simulated adapter held in the same process. A Simulator object owns
 * the adapter and a virtual clock, and the bound calls reach the adapter through adapter(), which
 * raises ValueError once Close() has run. Signal and fault texts are parsed on the simulator's
 * side, and a text it rejects comes back as ValueError with the parser's message.
 * AddInProcessSimulator hangs the class into a submodule named insim while the parent module is
 * being initialised.
 */
#include "python/inprocess_simulator.h"

#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/clock.h"
#include "sim/inprocess_adapter.h"

namespace py = pybind11;

namespace krv::python {
namespace {

// The simulated adapter and the virtual clock it runs on, installed for as long as it lives.
class InProcessSimulator {
 public:
  InProcessSimulator(const std::string& model, int port) {
    auto parsed = sim::ParseModel(model);
    if (!parsed) throw py::value_error("no model " + model);
    m_adapter = std::make_unique<sim::InProcessAdapter>(
        sim::InProcessOptions{.model = *parsed, .port = port});
  }
  ~InProcessSimulator() { Close(); }

  void Close() { m_adapter.reset(); }
  sim::InProcessAdapter& adapter() {
    if (!m_adapter) throw py::value_error("the simulator is closed");
    return *m_adapter;
  }
  // Each command without its CR, a byte a character (the D/A code bytes are raw).
  py::list Commands() {
    py::list commands;
    // Taken by value, so cutting the CR changes a copy and not the adapter's own record. Latin-1
    // maps each byte 0 to 255 to the character of the same number, so raw bytes cannot fail to
    // decode as they could in UTF-8.
    for (std::string c : adapter().Commands()) {
      if (!c.empty() && c.back() == '\r') c.pop_back();
      commands.append(py::reinterpret_steal<py::str>(
          PyUnicode_DecodeLatin1(c.data(), static_cast<Py_ssize_t>(c.size()), nullptr)));
    }
    return commands;
  }
  void SetSignal(int channel, const std::string& text) {
    auto signal = sim::Signal::Parse(text);
    if (!signal) throw py::value_error(signal.error().message());
    adapter().SetSignal(channel, *signal);
  }
  void AddFault(const std::string& text) {
    if (auto added = adapter().AddFault(text); !added) {
      throw py::value_error(added.error().message());
    }
  }
  Millis Now() const { return m_clock.Now(); }

 private:
  // Declared before the adapter, so it is built first and destroyed last. Close() drops the
  // adapter alone; now_ms therefore still answers afterwards.
  ScopedVirtualClock m_clock;
  std::unique_ptr<sim::InProcessAdapter> m_adapter;
};

}  // namespace

void AddInProcessSimulator(py::module_& module) {
  py::module_ insim = module.def_submodule("insim", "the simulated adapter in this process");
  py::class_<InProcessSimulator>(insim, "Simulator")
      .def(py::init<const std::string&, int>(), py::arg("model") = "KRV-MX10",
           py::arg("port") = 5)
      .def("close", &InProcessSimulator::Close)
      .def("commands", &InProcessSimulator::Commands)
      .def("clear", [](InProcessSimulator& s) { s.adapter().ClearReceived(); })
      .def("set_signal", &InProcessSimulator::SetSignal)
      .def("add_fault", &InProcessSimulator::AddFault)
      .def("memory", [](InProcessSimulator& s, int channel) { return s.adapter().Memory(channel); })
      .def("hang_up", [](InProcessSimulator& s) { s.adapter().HangUp(); })
      .def("trigger_after",
           [](InProcessSimulator& s, std::optional<Millis> ms) { s.adapter().TriggerAfter(ms); })
      .def_property_readonly("now_ms", &InProcessSimulator::Now);
}

}  // namespace krv::python
