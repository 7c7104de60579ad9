// Whole-file writes that never leave a file half written.
//
// Every file that the builder, calibration, the run record and the design
// outputs write goes through WriteFileAtomically: the text is written to a
// temporary file in the same folder (so the rename cannot cross file
// systems), flushed to the disk, optionally checked, and renamed over the
// file.  A failure at any point removes the temporary file and leaves the
// previous file as it was; nothing else is deleted.
//
// Symbolic links: a file name that is a symbolic link is refused (the link
// may point into another model or a system file, and renaming over it would
// silently turn the link into a plain file).  A name that is something other
// than a regular file (a folder, a device, a pipe) is refused too.
#pragma once

#include <functional>
#include <string>

// Why `path` cannot be replaced by a new regular file: "" when it does not
// exist or is a regular file (not a link) in a folder that exists;
// otherwise a phrase such as "is a symbolic link" or "is a device or other
// special file", to follow the path in a message.
std::string ReplaceableFileProblem(const std::string& path);

// For the files a run writes in place (the report, result and step code
// files): "" unless `path` is a symbolic link to something other than a
// character device; otherwise "is a symbolic link ...".  A link to a device
// (/dev/null to discard a report) is written to as the device itself would
// be; a link to a file, a folder or nothing would write into another file.
std::string InPlaceLinkProblem(const std::string& path);

// Writes `text` to `path` atomically (see above).  `check`, when given, is
// called with the temporary file's path after it is complete and before the
// rename; a non-empty answer aborts the write and is returned.  A new file
// gets mode 0666 less the umask; a replaced file keeps its mode.  Returns ""
// on success, otherwise why it failed (naming `path`, not the temporary
// file, except where the temporary file itself is the problem).
std::string WriteFileAtomically(const std::string& path, const std::string& text,
                                const std::function<std::string(const std::string& tempPath)>& check = {});
