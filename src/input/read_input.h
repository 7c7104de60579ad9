// Reading an input file into the model.
//
// ReadInput reads model.m_inputPath (the file names are set by
// ModelFiles::SetInputPath), validates every line as it comes, and writes the
// codes of each mining step into a step code file of its own (step_codes.h),
// from which the echo and the run read them back.  On success every input
// field holds the new model, m_codes holds the codes of the last step,
// m_materialsUsed the materials each seam uses, and the unit labels and the
// result headers match the new model.
//
// ReadModelFile reads the file at `path` the same way, with the same checks,
// but writes nothing and shows nothing: for code that needs a model's values
// again (reading its results back).  It keeps the model's file names, does
// not touch m_codes, and reads the code blocks into *codes when asked (else
// it stops after the header lines, so that a file whose codes are cut short
// still gives its header).
//
// Failures: an InputError (input_error.h) with the message of the failed
// check, ending in its tag, the number of the check as its status (the number
// in the tag: 1 the title, 2 the host line, ..., 11 the codes) and the
// "not the Correct Format" text as its second box.  The model then holds no
// code grid; fields read before the failed check hold the new values.  A unit
// system below 0 is a plain FatalError ("... - PU1", status 1) that ends the
// program; ReadInput also writes its text to the console first.
#pragma once

#include <string>

class CModelDat;
class StepCodes;

void ReadInput(CModelDat& model);

void ReadModelFile(CModelDat& model, const std::string& path, StepCodes* codes = nullptr);
