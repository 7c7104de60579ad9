// The model's input fields between the engine and Python: a dict keyed by
// the engine's field names, and the step codes as a uint8 array
// [step][seam][y][x] (y and x from 0 for elements 1..NY, 1..NX).
#pragma once

#include "input/step_code_set.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

class CModelDat;

namespace tavisk::python {

// The input fields of a model that was read or built (no run grids).
pybind11::dict FieldsOf(const CModelDat& model);
// Sets the input fields of `model` from such a dict and the unit labels the
// reader derives from them; throws a Python error naming a missing field.
void SetFields(CModelDat& model, const pybind11::dict& fields);

pybind11::array_t<std::uint8_t> CodesArray(const StepCodes& codes);
StepCodes CodesOf(const pybind11::array_t<std::uint8_t>& codes);

void BindModel(pybind11::module_& m);

} // namespace tavisk::python
