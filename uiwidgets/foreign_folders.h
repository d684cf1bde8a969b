// What a windowed program says as it starts when the user's folders cannot be used: they lie in a
// home of another user's (a start under another user with this user's HOME), or another user holds
// a folder the program needs.
#pragma once

#include "platform/files.h"

#include <string>
#include <vector>

class IPrompter;

/// The shared widgets' texts of folders that cannot be used ("%s": the folder, "%u": its owner).
enum : unsigned {
    IDS_SHARED_FOREIGN_HOME = 64906,
    IDS_SHARED_FOLDER_UNUSABLE = 64907,
    IDS_SHARED_OPEN_LEVEL = 64920,   ///< root's level that others may write
    IDS_SHARED_UNWRITABLE = 64921,   ///< a level the program's folder cannot be made in
    IDS_SHARED_OPEN_HOME = 64922,    ///< the user's home that others may write
    IDS_SHARED_FOREIGN_ROOT = 64923, ///< the relocated root of another user
};

/// Shows one warning box for each folder that MendUserFolders answered (none when there is none);
/// the box of a home that others may write only when openHome is set.
void WarnOfForeignFolders(const std::vector<platform::ForeignFolder>& folders, IPrompter& prompter,
                          bool openHome = true);

/// The text that a folder the program needs cannot be used.
std::string FolderUnusableText(const std::string& strFolder);
