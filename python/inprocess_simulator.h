// krv._krv.insim, only in the module's test build (python-insim/ in the build tree): the
// simulated adapter inside the Python process, on a virtual clock, so a test sees every
// command sent and a run of minutes takes no time at all.
#pragma once

#include <pybind11/pybind11.h>

namespace krv::python {

void AddInProcessSimulator(pybind11::module_& module);

}  // namespace krv::python
