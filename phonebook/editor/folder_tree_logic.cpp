/*
 * Carries out the folder tree's commands on the document. Every command acts on the document's
 * current folder id, and each change that succeeds ends with ReloadAll so the tree and list show
 * the store again. The folder tests here are the same ones the tree uses to grey out its commands
 * and drop targets. Renaming goes through the injected dialog, which gets NameInUse as its
 * duplicate check, and the store is called only for a new name that differs from the old one.
 */
#include "phonebook/editor/folder_tree_logic.h"

#include "common/prompter.h"
#include "common/resource_locale.h"
#include "phonebook/editor/record_list_logic.h"
#include "platform/bstr.h"

#include <algorithm>

using platform::com::Bstr;

CQeltapbTreeViewLogic::CQeltapbTreeViewLogic(CQeltapbDoc& doc, IPrompter& prompter, RenameDialog rename)
    : m_Doc(doc), m_Prompter(prompter), m_Rename(std::move(rename))
{
}

bool CQeltapbTreeViewLogic::CanEditFolder() const
{
    // Only the fixed root and favourite ids are refused; any other current id, including one no
    // folder has, counts as editable.
    const int current = m_Doc.CurrentFolderID();
    return current != kRootFolderId && current != kFavoriteFolderId;
}

bool CQeltapbTreeViewLogic::DeleteFolder()
{
    IBookmanagerTool* book = m_Doc.BookTool();
    if (!book || !CanEditFolder())
        return false;
    // The folder goes with every record in it, and nothing brings them back: the question says so.
    const int32_t id = m_Doc.CurrentFolderID();
    // FindRecords is run only for the count shown in the question, so the record set is closed
    // again at once.
    int32_t type = 0, handle = 0, count = 0;
    Bstr name;
    constexpr int kEveryType = 255;
    // If either lookup fails, the user is never asked and nothing is removed.
    if (book->GetFolderInfo(id, &type, name.out()) != S_OK || book->FindRecords(id, kEveryType, &handle, &count) != S_OK)
        return false;
    book->CloseRecords(handle);
    // Any answer but Yes, including closing the box, keeps the folder.
    if (m_Prompter.MessageBox(Formatted(IDS_DELETE_FOLDER_QUESTION, {name.ansi(), std::to_string(count)}),
                              LoadResourceString(IDS_EDITOR_TITLE), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (book->RemoveFolder(id) != S_OK)
        return false;
    m_Doc.ReloadAll();
    return true;
}

bool CQeltapbTreeViewLogic::RenameFolder()
{
    IBookmanagerTool* book = m_Doc.BookTool();
    if (!book || !CanEditFolder())
        return false;
    const int32_t id = m_Doc.CurrentFolderID();
    int32_t type = 0;
    Bstr name;
    if (book->GetFolderInfo(id, &type, name.out()) != S_OK)
        return false;
    const std::string old = name.ansi();
    // The lambda reads the current folder when the dialog calls it, so the folder being renamed
    // never clashes with its own name.
    const std::optional<std::string> renamed = m_Rename(old, [this](const std::string& strName) { return NameInUse(strName); });
    // An empty optional is Cancel; an unchanged name skips the store call and the reload.
    if (!renamed || *renamed == old)
        return false;
    const Bstr newName(*renamed);
    if (book->RenameFolder(id, newName.get()) != S_OK)
        return false;
    m_Doc.ReloadAll();
    return true;
}

bool CQeltapbTreeViewLogic::NameInUse(const std::string& strName) const
{
    const int current = m_Doc.CurrentFolderID();
    // Only user folders take part, and the current one is skipped; the comparison is exact, so
    // "Work" is not in use when only "work" exists.
    return std::ranges::any_of(m_Doc.Folders(), [&](const std::unique_ptr<CFolder>& folder) {
        return folder->m_nType == PB_FOLDER_USER && folder->m_nID != current && folder->m_strName == strName;
    });
}

bool CQeltapbTreeViewLogic::CanDropOn(const CFolder* pFolder) const
{
    // A null target is refused, as is dropping into the folder already shown.
    return pFolder && pFolder->m_nType != PB_FOLDER_FAVORITE && pFolder->m_nID != m_Doc.CurrentFolderID();
}

bool CQeltapbTreeViewLogic::Drop(int nRecordID, const CFolder* pFolder)
{
    // If the move fails, the list is left untouched.
    if (!CanDropOn(pFolder) || !m_Doc.MoveRecord(nRecordID, pFolder->m_nID))
        return false;
    // In the favourite view the moved record stays a favourite, so its row is kept.
    if (m_Doc.CurrentFolderID() == kFavoriteFolderId)
        return true;
    // Only the first row with the record's id is removed; the loop stops right after removing it.
    for (const auto& address : m_Doc.Records())
        if (address->m_nID == nRecordID) {
            m_Doc.RemoveRecord(address.get());
            break;
        }
    return true;
}
