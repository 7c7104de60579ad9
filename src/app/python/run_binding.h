// Running a model from Python: the session's read, echo and run of an input
// file, with the progress shown to a Python callable, a stop request from a
// Python object (threading.Event), the GIL released while the engine works,
// and every complete step's results copied from the run grids.
#pragma once

#include <pybind11/pybind11.h>

namespace tavisk::python {

void BindRun(pybind11::module_& m);

} // namespace tavisk::python
