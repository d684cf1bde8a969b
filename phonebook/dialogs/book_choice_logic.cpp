/*
 * Copies text into a bounded C buffer, drives the Select Phone Book choice and checks the names
 * given for new books and folders, reporting each refusal through the notifier. The chooser keeps
 * its sorted rows, the sort state and one chosen name and path. Select or SelectPath sets that
 * name and path, and Accept and Delete read them. A successful Delete clears them, so a later
 * Accept must find a new choice.
 */
#include "phonebook/dialogs/book_choice_logic.h"

#include "phonebook/dialogs/select_dest_logic.h"
#include "platform/files.h"
#include "platform/text.h"

#include <cstring>

size_t CopyBounded(char* buffer, int size, std::string_view text, int reserve)
{
    // A null buffer or a size below 1 writes nothing and returns 0.
    if (!buffer || size < 1)
        return 0;
    // At least one byte is kept for the terminator. For example, size 10 with reserve 3 leaves
    // room 7, and size 10 with reserve 0 leaves room 9. A room of 0 or less yields an empty
    // string.
    const int room = size - std::max(reserve, 1);
    const std::string_view part = room > 0 ? platform::utf8Prefix(text, static_cast<size_t>(room)) : std::string_view();
    if (!part.empty())
        std::memcpy(buffer, part.data(), part.size());
    // The part is at most size minus one bytes long, so the terminator always lands inside the
    // buffer.
    buffer[part.size()] = '\0';
    return part.size();
}

// ---- Select Phone Book ----

CSelectPhoneBookLogic::CSelectPhoneBookLogic(IMessageNotifier& notifier, std::string caption, DateFormatter formatDate,
                                             bool allowDelete, void* owner)
    : m_notifier(notifier), m_strCaption(std::move(caption)), m_formatDate(std::move(formatDate)),
      m_bAllowDelete(allowDelete), m_pOwner(owner)
{
}

std::vector<BookRow> CSelectPhoneBookLogic::ListBooks(const std::function<void(int)>& progress) const
{
    std::vector<CPhoneBook::BookFile> books;
    CPhoneBook::ListPhoneBooks(books);
    std::vector<BookRow> rows;
    rows.reserve(books.size());
    // With 4 books the progress calls report 0, 25, 50 and 75, then 100 after the loop. An empty
    // listing skips the loop and reports only 100, so there is no division by zero.
    for (size_t i = 0; i < books.size(); ++i) {
        std::string name = platform::fileNameOf(books[i].path);
        name.resize(name.size() - 4); // the listing holds "*.xml" files only
        rows.push_back({std::move(name), books[i].path, m_formatDate ? m_formatDate(books[i].lastWrite) : std::string()});
        if (progress)
            progress(static_cast<int>(i * 100 / books.size()));
    }
    if (progress)
        progress(100);
    return rows;
}

const SortState& CSelectPhoneBookLogic::Sort(int column)
{
    m_sort.Click(column);
    // Column 0 sorts by name and any other column by the date text. Click decides the direction,
    // which is then used here.
    SortByText(m_rows, [&](const BookRow& r) -> const std::string& { return column == 0 ? r.name : r.date; },
               m_sort.descending != 0);
    return m_sort;
}

void CSelectPhoneBookLogic::Select(size_t index)
{
    if (index >= m_rows.size())
        return;
    m_strName = m_rows[index].name;
    m_strPath = m_rows[index].path; // the listed file, whatever the case of its extension
}

std::optional<size_t> CSelectPhoneBookLogic::SelectPath(const std::string& path)
{
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].path == path) {
            Select(i);
            return i;
        }
    return std::nullopt;
}

bool CSelectPhoneBookLogic::Accept(const size_t* selected)
{
    // A choice that was already made is accepted without checking the passed row.
    if (!m_strPath.empty())
        return true;
    // When nothing was chosen yet, the passed row becomes the choice, but this call still warns
    // and refuses.
    if (selected)
        Select(*selected);
    m_notifier.Notify(m_pOwner, IDS_NO_BOOK_SELECTED, m_strCaption, kIconWarning);
    return false;
}

bool CSelectPhoneBookLogic::Delete()
{
    // Deleting needs three things: the sheet must allow it, a book must be chosen, and the user
    // must answer yes.
    if (!m_bAllowDelete || m_strPath.empty() || !m_notifier.AskYesNo(m_pOwner, IDS_DELETE_BOOK, m_strCaption))
        return false;
    // The book is deleted by its name, not by the listed path.
    CPickerPhoneBook::DeletePhoneBook(m_strName);
    m_strName.clear();
    m_strPath.clear();
    return true;
}

// ---- names ----

bool AcceptNewPhoneBook(IMessageNotifier& notifier, const std::string& caption, const std::string& name, void* owner)
{
    if (name.empty()) {
        notifier.Notify(owner, IDS_NO_BOOK_NAME, caption, kIconWarning);
        return false;
    }
    CPickerPhoneBook book;
    std::error_code error;
    if (book.CreatePhoneBook(name, &error) == 1)
        return true;
    // The creation says why it failed: a phone book folder that is no folder, or a file the folder
    // could not take (a full disk); with no reason the name was refused or its file exists.
    if (error) {
        const std::string path = CPickerPhoneBook::GetPhoneBookPath(name);
        const std::string folder = platform::parentPath(path);
        // When the parent folder exists, the report names the file. Otherwise it names the folder.
        if (platform::isDirectory(folder))
            notifier.NotifyWithReason(owner, IDS_BOOK_FILE_NOT_MADE, platform::withSystemError(path, error),
                                      caption, kIconWarning);
        else
            notifier.NotifyWithReason(owner, IDS_BOOK_NOT_MADE, platform::withSystemError(folder, error),
                                      caption, kIconWarning);
        return false;
    }
    notifier.Notify(owner, IDS_BOOK_EXISTS, caption, kIconWarning);
    return false;
}

bool AcceptFolderName(IMessageNotifier& notifier, const std::string& caption, const std::string& name,
                      const FolderNameInUse& inUse, void* owner)
{
    // An empty name is refused before the in-use test. If inUse is empty, only emptiness is
    // checked.
    const int refusal = name.empty() ? IDS_NO_FOLDER_NAME : inUse && inUse(name) ? IDS_FOLDER_EXISTS : 0;
    if (refusal)
        notifier.Notify(owner, refusal, caption, kIconWarning);
    return refusal == 0;
}

bool AcceptFolderName(IMessageNotifier& notifier, const std::string& caption, const std::string& name,
                      CPickerPhoneBook* book, void* owner)
{
    FolderNameInUse inUse;
    // With no book, inUse stays empty, so any name that is not empty passes.
    if (book)
        inUse = [book](const std::string& folder) { return book->FindFolder(folder) == 1; };
    return AcceptFolderName(notifier, caption, name, inUse, owner);
}
