// The session: what every front end (the command line, the window) does with
// a model file — read it, echo it, show the relaxation warnings, run it, and
// turn a fatal error into what the user sees.
//
// The model's m_pDlg and m_pNotices are set by the caller; every message goes
// through the notices (standard error on the command line, a box in the
// window).  Each function returns the process exit status.  The texts, their
// order and the statuses are the program's own and every front end shows the
// same ones.
#pragma once

#include "core/model_dat.h"

#include <string>

// Shows the text of a fatal error (unless it was shown already) and its
// second text; returns its exit status (0 for the quit request).
int ShowFatalError(const CModelDat& model, const FatalError& error);

// Reads the input file `path`, tells the notices that it was read
// (Notices::ModelRead), writes its echo into the report next to it, then
// shows the relaxation warnings (one message) and appends them to the
// report.  Returns 0, or the status of the InputError that stopped it after
// its message and its second text ("The Input File was not the Correct Format
// - OFO1" after the reader's message, "Could not Write the Output File - OFO2"
// after the echo's).  Any other FatalError of the reader is passed on.
int ReadAndEchoModel(CModelDat& model, const std::string& path);

// The whole run of a model that ReadAndEchoModel has read.  Returns 0 on
// success (and when the run was ended by a quit request), otherwise the
// status of the error that stopped it, after showing it.  *completed (when
// given) tells whether the run went to its end.
int RunReadModel(CModelDat& model, bool* completed = nullptr);

// ReadAndEchoModel, then the whole run.  Returns 0 on success (and when the
// run was ended by a quit request), otherwise the status of the error.
int ReadEchoAndRun(CModelDat& model, const std::string& path);
