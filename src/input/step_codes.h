// Step code files and material codes.
//
// StepCodeFileName: the file holding the codes of step n, next to the input
// file: folder + title + "_Step" + n + ".chr" (west.inp, step 12:
// west_Step12.chr).  The reader writes one per step; ReadCodes loads one
// into a code grid for the run, the echo reads them for its maps.
//
// ReadCodes loads step n into `codes` [1..S][1..NX][1..NY] (allocating it
// when a run released it), first copying the codes it holds into `prevCodes`
// when energy is on, n > 1 and `prevCodes` is held (the energy calculation
// compares a step with the one before).  It writes "Reading in material codes
// for Step n, Seam s" to `report` (when not null) before each seam.  Throws
// FatalError: RC1 (status 1) when the file cannot be opened, RC2 (status 2)
// naming the step, seam, X and Y of the first code missing.
//
// CodeToIndex: the integer code of a code character: 'A'..'Z' 0..25, 'a'..'z'
// 26..51, '0' 52 (kInvalidZeroCode), '1' 53 (kMinedOutCode).  Any other
// character is not a code: the message box "Error in converting character
// code to an integer" is shown and the character's value (as a signed 8-bit
// value) returned; the callers stop on it with their own out-of-range message.
#pragma once

#include "core/owned_array.h"

#include <cstdio>
#include <string>

struct ModelFiles;
struct SeamSet;
struct ElementGrid;
struct ModelOptions;
class Notices;

std::string StepCodeFileName(const ModelFiles& files, int step);

void ReadCodes(const ModelFiles& files, const SeamSet& seams, const ElementGrid& grid, const ModelOptions& options,
               CCube& prevCodes, CCube& codes, int step, std::FILE* report);

int CodeToIndex(char c, Notices& notices);
