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
#include "run/model_lock.h"

#include <memory>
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

// LockModelFiles (held to the end), ReadAndEchoModel, then the whole run.  Returns 0 on success (and when the
// run was ended by a quit request), otherwise the status of the error.
int ReadEchoAndRun(CModelDat& model, const std::string& path);

// Whether `path` names a readable regular file; otherwise shows a message
// naming the path and what is wrong with it ("does not exist", "is a folder")
// - RI1c.
bool ModelPathUsable(const std::string& path, Notices& notices);

// Takes the lock on the model's files (run/model_lock.h) for `command`, after
// checking that `path` is a usable input file.  Every front end holds it
// around a read and a run, so no two commands rewrite the same model's files
// at once.  Returns 0 with `lock` set, otherwise the status of the refusal
// after its message (RI1c, or LCK1 naming the command that holds the lock).
// Without `checkPath` a missing file is left to the reader, whose message
// (RI1a, then OFO1) the window shows.
int LockModelFiles(const CModelDat& model, const std::string& path, const std::string& command,
                   std::unique_ptr<ModelLock>& lock, bool checkPath = true);
