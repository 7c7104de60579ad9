// PrintInput: creates the report (m_outputPath = folder + title + ".out") and
// writes the echo of the model just read: title, rock mass, units paragraph,
// materials, grid and seams, flow control, boundary conditions, off-seam grid
// and fault, then the material-code map of every seam for every step, read
// back from the step code files.  After the echo m_codes holds the codes of
// the last step, as after ReadInput.
//
// A material of a type the echo does not know shows "Invalid Material Type -
// Must Be Between 1 and 6 - PI3" and is left out; the echo goes on.
// Failures throw InputError (input_error.h) with "Could not Write the Output
// File - OFO2" as the second text and the status: 1 the report cannot be
// created (PI1), 2 the title cannot be written (PI2), 4 a step code file
// cannot be opened or ends early (PI4), 5 the report could not be written
// completely (PI5, e.g. a full disk).  The files opened are closed first.
#pragma once

class CModelDat;

void PrintInput(CModelDat& model);
