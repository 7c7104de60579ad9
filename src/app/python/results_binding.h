// Results of an earlier run, read back from its files with the engine's
// readers and the same checks as `tavisk plot` (the run record; stale or
// incomplete steps refused or marked), and the design outputs (pillar table,
// summary) the engine makes from them.
#pragma once

#include <pybind11/pybind11.h>

namespace tavisk::python {

void BindResults(pybind11::module_& m);

} // namespace tavisk::python
