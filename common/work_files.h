// The work files of a send (page images, the job stream, converted pages): they live in one work
// folder of the process in the temporary folder, "qelta-send-<pid>-XXXXXX", which only the user
// may enter. It is kept while the process runs (the viewer that Preview starts reads the pages
// there), and a later start takes away the folder of a process that ended without removing it (a
// crash, a kill).
#pragma once

#include <optional>
#include <string>
#include <system_error>

/// The prefix of this process's work files: "FAX", the process id and "-".
std::string WorkFilePrefix();

/// This process's work folder, made on the first call (and the temporary folder with it) and
/// removed when the process ends or RemoveWorkFolder is called. Nothing (error set) when it
/// cannot be made.
std::optional<std::string> WorkFolder(std::error_code* error = nullptr);

/// Why WorkFolder gave nothing, without the system's reason: "no work folder can be made in the
/// temporary folder <folder>".
std::string NoWorkFolderText();

/// Removes this process's work folder with the work files in it, when one was made.
void RemoveWorkFolder();

/// Removes from the temporary folder this user's work folders of processes that ended, when they
/// hold nothing but work files. Nothing else there is touched: flat "FAX<pid>-" files of earlier
/// versions stay.
void RemoveStaleWorkFiles();
