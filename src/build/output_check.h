// The files a build writes may never be the files it reads.
//
// `tavisk build -o PATH` names the input file; the build also writes the .top
// and MODEL_stages.txt beside it and takes the model's lock MODEL.lock.  Each
// of them is checked before anything is written: it must not be the
// description or any file the description names (plans, rasters, the
// schedule CSV), it must be a regular file or a new name in a folder that
// exists and can be written (never a folder, a device, or a symbolic link,
// which Tavisk refuses rather than writing through it), and the input file
// must not carry a name that a run of it would refuse or overwrite (.out,
// .run, .lock, .f1, .of1, .chr, .tpo, .top, ...).
#pragma once

#include <string>

namespace tavisk::build {

// Why `inputPath` may not be the input file a build writes, judged by its
// name alone (a run's own output name); "" when it may.
std::string InputNameProblem(const std::string& inputPath);

// The checks that need no build: the input file, the stages file and the
// lock against the description itself, their kind and folder, and the name.
// Made before the lock is taken.
std::string OutputPathProblem(const std::string& descriptionPath, const std::string& inputPath);

// Every check above for the build of `descriptionPath` into `inputPath`
// (`topography`: a .top is written too).  Returns the whole message, naming
// the output and what it clashes with, or "" when every output may be written.
std::string BuildOutputProblem(const std::string& descriptionPath, const std::string& inputPath, bool topography);

} // namespace tavisk::build
