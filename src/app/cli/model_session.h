// What the commands of tavisk do with a model: read and echo it, and run it.
//
// The model's m_pDlg and m_pNotices are set by the caller.  Every message is
// shown through the model's notices (standard error for the command line);
// each function returns the process exit status.
#pragma once

#include "core/model_dat.h"

#include <string>

// Shows the text of a fatal error (unless it was shown already) and its
// second text; returns its exit status (0 for the quit request).
int ShowFatalError(const CModelDat& model, const FatalError& error);

// Reads the input file `path` and writes its echo into the report next to it,
// then shows the relaxation warnings and appends them to the report.
// Returns 0, or the status of the InputError that stopped it after its
// message and its second text ("The Input File was not the Correct Format -
// OFO1" after the reader's message, "Could not Write the Output File - OFO2"
// after the echo's).  Any other FatalError of the reader is passed on.
int ReadAndEchoModel(CModelDat& model, const std::string& path);

// The whole run of a model that ReadAndEchoModel has read.  Returns 0 on
// success (and when the run was ended by a quit request), otherwise the
// status of the error that stopped it.  *completed (when given) tells
// whether the run went to its end.
int RunReadModel(CModelDat& model, bool* completed = nullptr);

// ReadAndEchoModel, then the whole run.  Returns 0 on success (and when the
// run was ended by a quit request), otherwise the status of the error.
int ReadEchoAndRun(CModelDat& model, const std::string& path);

class Notices;
// Whether `path` names a readable regular file; otherwise shows a message
// naming the path and what is wrong with it ("does not exist", "is a folder").
bool ModelPathUsable(const std::string& path, Notices& notices);
