// The work files of a send in the temporary folder (page images, the job stream, converted
// pages): each carries the id of the process that made it, so that a later start can take away
// those of a process that ended without deleting them (a crash, a kill).
#pragma once

#include <string>

/// The prefix of this process's work files: "FAX", the process id and "-".
std::string WorkFilePrefix();

/// Removes from the temporary folder this user's work files whose process has ended.
void RemoveStaleWorkFiles();
