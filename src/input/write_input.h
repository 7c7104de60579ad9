// WriteInput: the input file of a model, the inverse of the reader.
//
// From the input fields of a model (title, rock mass, materials, grid, seams,
// run control, options, boundary conditions, off-seam planes, fault) and the
// material codes of every step, writes the text the reader reads back to the
// same fields, bit for bit:
//   - every real as its shortest text that reads back to the same double
//     (std::to_chars, independent of the locale), every integer in decimal;
//   - the integer switches as the model holds them (an option of 2 stays 2);
//   - the line after the host line and the coal-set lines, which the reader
//     skips unread and the model does not keep, as empty lines when the
//     model's coal-set flag asks for them;
//   - the off-seam line only when there are off-seam planes, the fault line
//     only when the fault is on, as the reader expects;
//   - the codes of each step and seam as NY lines of NX characters, row
//     y = NY first (the layout of the step code files).
// Values the reader derives (units, headers, the materials each seam uses)
// are not written.  WriteInput does not judge whether the model is sound (the
// reader does); it refuses only what cannot be written so that it reads back:
// a title with a line break or longer than the reader keeps, a real that is
// not finite, counts outside the model's tables, and codes whose steps or
// sizes differ from the model's or that are not code characters.  A refusal
// is a FatalError (status 1) naming the field; nothing has been written then.
//
// Typical use (the model builder, tests):
//     CModelDat m;  ... set the input fields ...
//     StepCodes codes(m.m_numSteps, m.m_numSeams, m.m_numX, m.m_numY);
//     codes.At(1, 1, x, y) = '1';
//     WriteInputFile(m, codes, "west.inp");
// and, for a model that was read, LoadStepCodes(model) gives its codes back.
#pragma once

#include "input/step_code_set.h"

#include <iosfwd>
#include <string>

class CModelDat;

// The whole input file as text.
std::string InputText(const CModelDat& model, const StepCodes& codes);

// Writes InputText to `out`.
void WriteInput(const CModelDat& model, const StepCodes& codes, std::ostream& out);

// Writes InputText to the file `path` (created or emptied); throws FatalError
// (status 1) naming the file when it cannot be written completely.
void WriteInputFile(const CModelDat& model, const StepCodes& codes, const std::string& path);
