// The topographic files: the .top input grid and the .tpo stress cache.
//
// These helpers sit behind the operations of topo_stress.h; tests use them
// directly.
#pragma once

#include <cstdio>
#include <string>

class CModelDat;
struct ModelFiles;
struct ElementGrid;
struct SeamSet;
struct ResultUnits;
struct TopoGrid;

// Reads the .top file (files.m_topoInputPath, which it sets) into the
// topographic grid like ReadTopoInput, but hands the failure text back in
// `message` instead of showing it, so that a caller that must stop can carry
// the text in its FatalError (shown once).  Returns 0 on success, otherwise
// the code ReadTopoInput would return.
int ReadTopoInputFile(ModelFiles& files, TopoGrid& topo, std::string& message);

// The label of the unit the .tpo values are in: the model's consistent stress
// unit ("psi" in unit systems 0 and 1, "Pa" in 2 and 3).  The result files'
// stress label says "MPa" in unit system 3, but the cached values are Pa.
const char* TopoStressFileUnit(int unitSystem);

// Why the open .tpo file `f` (positioned at its start) cannot serve the model
// as a cache: its header (grid size, element width, origin of seam 1, seam
// count, unit) differs from the model or it is cut short.  Empty when it fits.
// Real values are compared to the precision the file writes them with.
std::string TopoStressMismatch(const ElementGrid& grid, const SeamSet& seams, const ResultUnits& units,
                               std::FILE* f);

// Reads one whole line (any length) without its line end ("\n" or "\r\n").
// False at the end of the file when nothing was read.
bool ReadTextLine(std::FILE* f, std::string& line);

// The key of the topographic cache: one line per thing the .tpo values are
// computed from (the .top file's hash, the grid, every seam's position, the
// stress gradient, the rock mass, the SOR controls, the unit system).  It is
// kept beside the .tpo in TopoCacheKeyPath, so the .tpo keeps its own format.
// The key names most of the model (files, grid, seams, rock mass, SOR
// controls, units), so it takes the whole of it.
std::string TopoCacheKey(const CModelDat& model);
std::string TopoCacheKeyPath(const ModelFiles& files);
// Why the key file's text `stored` does not fit `current` ("" when it does):
// the first line that differs, as "stress gradient = 1.1 (the model now has
// 1.2)".  With `ignoreTop` the .top line is not compared (no .top to hash).
std::string TopoCacheKeyMismatch(const std::string& stored, const std::string& current, bool ignoreTop);
// The key file's text, read whole (at most a few kilobytes); nullopt when it
// does not exist or is too long to be a key.
bool ReadTopoCacheKey(const std::string& path, std::string& text);
