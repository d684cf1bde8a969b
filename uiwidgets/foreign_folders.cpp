/*
 * Turns folder findings into warning boxes. Each finding's reason picks a resource text,
 * FilledText puts the folder's path and owner into it, and the prompter shows it: as an error for
 * a relocated root, as a warning otherwise. FolderUnusableText fills its own text the same way.
 */
#include "uiwidgets/foreign_folders.h"

#include "common/prompter.h"
#include "common/resource_locale.h"

namespace {

// The text of id with its "%s" and each "%u" filled in.
std::string FilledText(unsigned id, const std::string& strFolder, unsigned nOwner)
{
    std::string text = LoadResourceString(id);
    // The search resumes past the inserted path, so a path that itself holds "%s" is not replaced
    // again: "%s or %s" with "/a" becomes "/a or %s", and the next search starts at 2 and finds 6.
    for (size_t at = text.find("%s"); at != std::string::npos; at = text.find("%s", at + strFolder.size()))
        text.replace(at, 2, strFolder);
    const std::string owner = std::to_string(nOwner);
    for (size_t at = text.find("%u"); at != std::string::npos; at = text.find("%u", at + owner.size()))
        text.replace(at, 2, owner);
    return text;
}

} // namespace

void WarnOfForeignFolders(const std::vector<platform::ForeignFolder>& folders, IPrompter& prompter, bool openHome)
{
    using Why = platform::ForeignFolder::Why;
    for (const platform::ForeignFolder& folder : folders) {
        // OtherUser keeps this foreign-home text.
        unsigned id = IDS_SHARED_FOREIGN_HOME;
        switch (folder.why) {
        case Why::OthersMayWrite: id = IDS_SHARED_OPEN_LEVEL; break;
        case Why::NotWritable: id = IDS_SHARED_UNWRITABLE; break;
        case Why::OpenHome: id = IDS_SHARED_OPEN_HOME; break;
        case Why::StateRoot: id = IDS_SHARED_FOREIGN_ROOT; break;
        case Why::OtherUser: break;
        }
        // A home that others may write is skipped unless openHome is set; every other reason gets
        // its box.
        if (folder.why != Why::OpenHome || openHome)
            prompter.MessageBox(FilledText(id, folder.path, folder.owner), {},
                                folder.why == Why::StateRoot ? MB_ICONERROR : MB_ICONWARNING);
    }
}

std::string FolderUnusableText(const std::string& strFolder)
{
    // Any "%u" in this text is filled with 0.
    return FilledText(IDS_SHARED_FOLDER_UNUSABLE, strFolder, 0);
}
