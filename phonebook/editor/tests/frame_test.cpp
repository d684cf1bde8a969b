// The editor's frame over the real phone book store and component, offscreen: the sample book
// loaded, records changed, deleted and dropped, folders renamed and deleted, sorting, status
// texts, the grey rules, help, and books that are never written. Modal answers are injected.
#include "phonebook/dialogs/picker_phone_book.h"
#include "common/registry_helper.h"
#include "common/resource_locale.h"
#include "phonebook/editor/app/converter_dialog.h"
#include "phonebook/editor/app/editor_dialogs.h"
#include "phonebook/editor/app/main_frame.h"
#include "phonebook/editor/tests/support/converter_fixture.h"
#include "phonebook/editor/tests/support/fake_book.h"
#include "platform/state.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/tests/support/test_support.h"
#include "sample/sample_run.h"
#include "uiwidgets/control_name.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

using qelta::test::QueuedPrompter;
using qelta::test::ScriptedBookDialogs;

namespace {

// Each test starts from a freshly written sample book under a scoped state root, with a shown and
// active frame over it and the help opener captured; modal answers come from the prompter and the
// scripted dialogs, never from a real user.
class EditorFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty result means every listed library was registered; without it the book cannot be
        // read, as the no-server case of the EditorBook test shows.
        ASSERT_TRUE(RegisterServerLibraries(std::array{"booktool.dll"}).empty());
        std::string error;
        // The sample is written again for every test, so changes one test makes to the book never
        // reach the next.
        ASSERT_TRUE(WriteSamplePhoneBook(error)) << error;
        path = SamplePhoneBookPath();
        // The frame gets the test's prompter and scripted dialogs, so each question and dialog it
        // opens is answered from the queued values.
        frame = std::make_unique<CMainFrame>(prompter, dialogs, path);
        // A zero load pause keeps loading from waiting, so the book is in the views as soon as
        // ReloadAll returns.
        frame->Document().SetLoadPause(std::chrono::milliseconds(0));
        // Help addresses are recorded in call order instead of being opened; the lambda's true is
        // what the opener returns.
        frame->SetHelpOpener([this](const std::string& address) {
            help.push_back(address);
            return true;
        });
        // The key tests need the frame to be the active window; setup fails if it never becomes
        // active.
        frame->show();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        // The load runs only after the window is up, so every test begins with the tree and list
        // filled from the sample.
        frame->Document().ReloadAll();
    }
    // Each queued answer must have been used by a question; one left over means a prompt the test
    // expected never came.
    void TearDown() override { EXPECT_TRUE(prompter.answers.empty()) << "answers left"; }

    // Matching is exact and at any depth, and the first match wins; nullptr is how tests check
    // that a folder is gone.
    QTreeWidgetItem* Folder(const QString& name) const
    {
        const auto found = frame->TreeView()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The ASSERT only ends this helper, not the test, so a missing folder leaves the current item
    // unchanged and later checks then fail.
    void Choose(const QString& folder)
    {
        QTreeWidgetItem* item = Folder(folder);
        ASSERT_NE(item, nullptr) << folder.toStdString();
        frame->TreeView()->setCurrentItem(item);
    }
    // Texts are read in the model's present row order, so after a header click they show the sort.
    QStringList Rows(int column = 0) const
    {
        QStringList rows;
        QAbstractItemModel* model = frame->ListView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            rows << model->index(row, column).data().toString();
        return rows;
    }
    // A name not in the list gives -1, and an invalid index is passed on; the row is returned so
    // callers can see this.
    int Select(const QString& name)
    {
        const int row = static_cast<int>(Rows().indexOf(name));
        frame->ListView()->setCurrentIndex(frame->ListView()->model()->index(row, 0));
        return row;
    }
    // The enabled state is read straight from the action, so it reflects the grey rules for the
    // current folder and row.
    bool Enabled(int id) const { return frame->Action(id)->isEnabled(); }
    // Sends one drag event of the record format (or another) to the tree's viewport at an item.
    bool Drag(QEvent::Type type, QTreeWidgetItem* item, const QByteArray& data,
              const QString& format = QStringLiteral("Bookmanager - Record"))
    {
        // The payload sits under the given format; the record format is the default so most calls
        // only vary the item and bytes.
        QMimeData mime;
        mime.setData(format, data);
        QWidget* viewport = frame->TreeView()->viewport();
        // Without an item the point is near the viewport's corner, where no folder is expected.
        const QPointF at = item ? QPointF(frame->TreeView()->visualItemRect(item).center()) : QPointF(2, 2);
        // Enter and move are sent alone so a test can check acceptance at each step of a drag.
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &event);
            return event.isAccepted();
        }
        if (type == QEvent::DragMove) {
            QDragMoveEvent event(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
            QApplication::sendEvent(viewport, &event);
            return event.isAccepted();
        }
        // A drop comes at the end of a drag over the tree, as the desktop delivers it.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        // Only the drop's own acceptance is returned; the enter and move before it only bring the
        // view into the state a real drag leaves it in.
        QDropEvent event(at, Qt::MoveAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted();
    }
    // The bytes are the ones EncodeRecordDrag gives for the record, copied into a QByteArray for
    // QMimeData.
    static QByteArray DragOf(int id)
    {
        const auto bytes = EncodeRecordDrag(id);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    }
    // Records are searched in the document's loaded list, not the file; the first name match wins,
    // and 0 comes back with a failure when none matches.
    int IdOf(const QString& name)
    {
        for (const auto& r : frame->Document().Records())
            if (QtText(r->m_strName) == name)
                return r->m_nID;
        ADD_FAILURE() << "no record " << name.toStdString();
        return 0;
    }
    // The folder a record is in, read from the book file.
    int32_t ParentOf(int32_t id)
    {
        CPickerPhoneBook book;
        EXPECT_EQ(book.Initiate(path, 0), 1);
        // parent stays 0 if GetRecordInfo finds nothing, which differs from any folder id the
        // tests compare with.
        int32_t type = 0, parent = 0;
        std::string name;
        book.GetRecordInfo(id, type, name, parent);
        return parent;
    }

    // Members are destroyed in reverse order, so the frame, which holds the prompter and dialogs,
    // goes first and the state root last.
    qelta::test::ScopedStateRoot root;
    QueuedPrompter prompter;
    ScriptedBookDialogs dialogs;
    std::string path;
    // Each address the frame asked to open, in order.
    std::vector<std::string> help;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace

TEST_F(EditorFrame, LoadsTheBookWithItsStatusTextsAndGreyRules)
{
    // The title is the book's file name followed by the program's name.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sample.xml - Phone Book Editor"));
    ASSERT_EQ(frame->TreeView()->topLevelItemCount(), 1);
    QTreeWidgetItem* top = frame->TreeView()->topLevelItem(0);
    EXPECT_EQ(top->text(0), QStringLiteral("Address Lists"));
    ASSERT_EQ(top->childCount(), 2);
    EXPECT_EQ(top->child(0)->text(0), QStringLiteral("Favorite"));
    EXPECT_EQ(top->child(1)->text(0), QStringLiteral("Customers"));
    // The root lists only its own records: Delta Print and Echo Labs appear only under Customers,
    // while Favorite repeats records that stay in the root.
    EXPECT_EQ(Rows(), (QStringList{"Anna Berg", "Bruno Costa", "Head office", "Scan desk", "Sales team"}));
    // The Name and second column open at fixed widths of 160 and 150.
    EXPECT_EQ(frame->ListView()->header()->sectionSize(0), 160);
    EXPECT_EQ(frame->ListView()->header()->sectionSize(1), 150);
    // The root: no folder commands; no row: no Delete or Open.
    EXPECT_TRUE(Enabled(ID_FILE_NEWADDRESS));
    EXPECT_FALSE(Enabled(ID_EDIT_DELETEFOLDER));
    EXPECT_FALSE(Enabled(ID_EDIT_RENAMEFOLDER));
    EXPECT_FALSE(Enabled(ID_EDIT_DELETE));
    Select("Scan desk");
    EXPECT_TRUE(Enabled(ID_EDIT_OPEN));
    // A record with an e-mail address shows name and address; the group Sales team shows its name
    // alone.
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Scan desk, scan@example.com"));
    Select("Sales team");
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Sales team"));
    // A user folder: its records, with the F-code summary; the favourites: no new records.
    Choose("Customers");
    EXPECT_EQ(Rows(), (QStringList{"Delta Print", "Echo Labs"}));
    EXPECT_TRUE(Enabled(ID_EDIT_RENAMEFOLDER));
    Select("Delta Print");
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Delta Print, 0715554443 [ 12, 3456 ]"));
    Choose("Favorite");
    EXPECT_EQ(Rows(), (QStringList{"Anna Berg", "Head office"}));
    EXPECT_FALSE(Enabled(ID_FILE_NEWADDRESS));
    EXPECT_FALSE(Enabled(ID_FILE_NEWGROUP));
    EXPECT_FALSE(Enabled(ID_EDIT_DELETEFOLDER));
    // The status tips and tool tips of the prompts; help always opens the one context.
    EXPECT_EQ(frame->Action(ID_VIEW_REFRESH)->statusTip(), QStringLiteral("Update View"));
    EXPECT_EQ(frame->Action(ID_VIEW_REFRESH)->toolTip(), QStringLiteral("Refresh"));
    // The action's object name is built from its number, which is how the frame's actions can be
    // found by name.
    EXPECT_EQ(frame->Action(32785)->objectName(), QStringLiteral("id32785"));
    // The F1 key on the list and this action each add one address, so exactly two are recorded.
    QTest::keyClick(frame->ListView(), Qt::Key_F1);
    frame->Action(57670)->trigger();
    ASSERT_EQ(help.size(), 2u);
    // The address is a page in the data folder with an anchor after the hash.
    EXPECT_EQ(help[0], platform::dataFolder() + "/Sendwizard2.html#131207");
    // The support check must give an empty text for the recorded address.
    EXPECT_EQ(qelta::test::missingHelpAnchor(help[0]), "");
    // Sorting by Name: ascending, then descending.
    Choose("Address Lists");
    QHeaderView* header = frame->ListView()->header();
    // The click point is five pixels into the Name section, halfway down the header.
    const QPoint name(header->sectionViewportPosition(0) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    // Ascending: "Anna Berg" sorts before the other names of the root.
    EXPECT_EQ(Rows().front(), QStringLiteral("Anna Berg"));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, name);
    // Descending: "Scan desk" comes before "Sales team" because its second letter, c, is after a.
    EXPECT_EQ(Rows().front(), QStringLiteral("Scan desk"));
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(EditorFrame, ChangesDeletesAndMovesRecords)
{
    // A change stored by the address dialog comes back into the row.
    const int bruno = IdOf("Bruno Costa");
    // changed = 1 makes the scripted address dialog report that it stored a change, so the frame
    // reloads the record.
    dialogs.changed = 1;
    // The dialog's store is imitated by writing the fax number through a separate book object
    // while the dialog is showing.
    dialogs.onShow = [&] {
        CPickerPhoneBook book;
        ASSERT_EQ(book.Initiate(path, 0), 1);
        ASSERT_EQ(book.UpdateRecordValue(bruno, "faxNumber", "0555"), 1);
    };
    Select("Bruno Costa");
    frame->Action(ID_EDIT_OPEN)->trigger();
    // Bruno Costa is the second row under the root, so the new number appears in row 1 of the
    // second column.
    EXPECT_EQ(Rows(1).at(1), QStringLiteral("0555"));
    EXPECT_EQ(dialogs.calls.back(), "ShowAddress(" + path + "," + std::to_string(bruno) + ")");
    // Delete in a folder: gone from the book.
    prompter.answers = {IDYES};
    Select("Scan desk");
    frame->Action(ID_EDIT_DELETE)->trigger();
    EXPECT_FALSE(Rows().contains(QStringLiteral("Scan desk")));
    // Delete in the favourites: the record stays in its folder.
    const int anna = IdOf("Anna Berg");
    Choose("Favorite");
    prompter.answers = {IDYES};
    Select("Anna Berg");
    frame->Action(ID_EDIT_DELETE)->trigger();
    EXPECT_EQ(Rows(), QStringList{"Head office"});
    // Deleting from the favourites removes the record only from that list; the file still has it
    // in the root.
    EXPECT_EQ(ParentOf(anna), kRootFolderId);
    // Drops: refused on the favourites, the current folder and in a foreign format; a drop on a
    // folder moves the record and takes its row.
    Choose("Address Lists");
    const int head = IdOf("Head office");
    // Entering over a user folder with the record format is accepted.
    EXPECT_TRUE(Drag(QEvent::DragEnter, Folder("Customers"), DragOf(head)));
    // Over the favourites the move is refused and no folder is highlighted as the drop target.
    EXPECT_FALSE(Drag(QEvent::DragMove, Folder("Favorite"), DragOf(head)));
    EXPECT_EQ(frame->TreeView()->DropHighlight(), nullptr);
    // Address Lists is the current folder, chosen above, so moving over it is refused too.
    EXPECT_FALSE(Drag(QEvent::DragMove, Folder("Address Lists"), DragOf(head)));
    EXPECT_TRUE(Drag(QEvent::DragMove, Folder("Customers"), DragOf(head)));
    EXPECT_EQ(frame->TreeView()->DropHighlight(), Folder("Customers"));
    EXPECT_FALSE(Drag(QEvent::Drop, Folder("Favorite"), DragOf(head)));
    EXPECT_FALSE(Drag(QEvent::Drop, Folder("Address Lists"), DragOf(head)));
    // A payload in another format is refused already at enter.
    EXPECT_FALSE(Drag(QEvent::DragEnter, Folder("Customers"), DragOf(head), QStringLiteral("text/plain")));
    QByteArray foreign = DragOf(head);
    // With one byte of the encoding altered, the payload is no longer a record drag the frame
    // reads, and enter refuses it.
    foreign[4] = static_cast<char>(foreign[4] ^ 0x55);
    EXPECT_FALSE(Drag(QEvent::DragEnter, Folder("Customers"), foreign));
    // None of the refused drags moved the record out of the root.
    EXPECT_EQ(ParentOf(head), kRootFolderId);
    // The folder id is taken from the tree item before the drop, to compare with the parent the
    // file shows afterwards.
    const int customers = CQeltapbTreeView::FolderOf(Folder("Customers"))->m_nID;
    EXPECT_TRUE(Drag(QEvent::Drop, Folder("Customers"), DragOf(head)));
    // A drop clears the highlight left by the move before it.
    EXPECT_EQ(frame->TreeView()->DropHighlight(), nullptr);
    // The record is now in Customers, so the root's list no longer has its row.
    EXPECT_FALSE(Rows().contains(QStringLiteral("Head office")));
    EXPECT_EQ(ParentOf(head), customers);
}

TEST_F(EditorFrame, AFavoriteGroupLeavesTheFavoritesAndTheStatusBarShowsTheRecordAsItIs)
{
    // Sales team becomes a favourite, with its members.
    const int team = IdOf("Sales team");
    {
        // The group is written again with its id passed in, its two members added back and
        // frequentlyUsed set to true, then flushed to the file; only the Refresh below brings it
        // into the frame.
        CPickerPhoneBook book;
        ASSERT_EQ(book.Initiate(path, 0), 1);
        std::vector<int32_t> members;
        // Members are read by index from the group's record count before the group is written
        // again.
        for (int32_t i = 0; i < book.GetRecordCount(team); ++i)
            members.push_back(book.GetRecordID(team, i));
        ASSERT_EQ(members.size(), 2u);
        int32_t id = team;
        ASSERT_EQ(book.CreateNewGroup("Sales team", kRootFolderId, id, 1), 1);
        for (const int32_t member : members)
            ASSERT_EQ(book.AddRecord2Group(team, member), 1);
        ASSERT_EQ(book.AddRecordValue(team, PB_RECORD_GROUP, "frequentlyUsed", "true"), 1);
        ASSERT_EQ(book.FlushGroup(team, 1), 1);
    }
    frame->Action(ID_VIEW_REFRESH)->trigger();
    Choose("Favorite");
    ASSERT_TRUE(Rows().contains("Sales team"));
    Select("Sales team");
    prompter.answers = {IDYES};
    frame->Action(ID_EDIT_DELETE)->trigger();
    // Deleting from the favourites removes the group's row at once.
    EXPECT_FALSE(Rows().contains("Sales team"));
    // After a reload from the file the group is still not among the favourites, so the delete was
    // written.
    frame->Action(ID_VIEW_REFRESH)->trigger();
    Choose("Favorite");
    EXPECT_FALSE(Rows().contains("Sales team"));
    CPickerPhoneBook book;
    ASSERT_EQ(book.Initiate(path, 0), 1);
    // The group keeps both members and stays in the root; only its favourite mark is gone.
    EXPECT_EQ(book.GetRecordCount(team), 2);
    EXPECT_EQ(ParentOf(team), kRootFolderId);

    // The status bar: the selected record as it is now, the idle text without one.
    Choose("Address Lists");
    const int bruno = IdOf("Bruno Costa");
    Select("Bruno Costa");
    // With a record selected the status bar shows its name and fax number.
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Bruno Costa, 0409876543"));
    dialogs.changed = 1;
    // The scripted dialog changes the fax number in the file while it is showing.
    dialogs.onShow = [&] {
        CPickerPhoneBook changer;
        ASSERT_EQ(changer.Initiate(path, 0), 1);
        ASSERT_EQ(changer.UpdateRecordValue(bruno, "faxNumber", "0555"), 1);
    };
    frame->Action(ID_EDIT_OPEN)->trigger();
    // The status text is built from the record as reloaded after the dialog, not from the text
    // shown before.
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Bruno Costa, 0555"));
    Choose("Customers");
    // A folder chosen with no row selected brings back the idle text.
    EXPECT_EQ(frame->statusBar()->currentMessage(), QStringLiteral("Ready"));
}

TEST_F(EditorFrame, RowsSortByTheLocalesCollationAndRefreshDropsTheSortArrow)
{
    {
        // Two records whose names are written as UTF-8 escapes are added to the root, each with a
        // fax number, and flushed so the Refresh below lists them.
        CPhoneBook book;
        ASSERT_EQ(book.Initiate(path, 0), 1);
        for (const char* name : {"\xC3\x89" "mile", "\xC3\xA9" "clair"}) {
            int32_t id = 0;
            ASSERT_EQ(book.CreateNewRecord(PB_RECORD_FAX, name, kRootFolderId, id, 0), 1);
            ASSERT_EQ(book.AddRecordValue(id, PB_RECORD_FAX, "faxNumber", "1"), 1);
            ASSERT_EQ(book.FlushRecord(id, 0), 1);
        }
    }
    // The default locale is kept and restored after the click, so other tests keep their locale;
    // the sort has already happened at the click.
    const QLocale was;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    frame->Action(ID_VIEW_REFRESH)->trigger();
    QHeaderView* header = frame->ListView()->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    QLocale::setDefault(was);
    // Collation puts both names between "Bruno Costa" and "Head office"; by byte value both would
    // come after every ASCII name.
    EXPECT_EQ(Rows(), (QStringList{"Anna Berg", "Bruno Costa", QString::fromUtf8("\xC3\xA9" "clair"),
                                   QString::fromUtf8("\xC3\x89" "mile"), "Head office", "Sales team", "Scan desk"}));
    // The header click shows the sort arrow, and a Refresh hides it again.
    EXPECT_TRUE(header->isSortIndicatorShown());
    frame->Action(ID_VIEW_REFRESH)->trigger();
    EXPECT_FALSE(header->isSortIndicatorShown());
}

TEST_F(EditorFrame, RenamesAndDeletesFolders)
{
    // The file text is kept to show, byte for byte, that renaming to the same name writes nothing.
    const std::string before = qelta::test::readTextFile(path);
    // The same name calls nothing: the book is unchanged; a new one renames.
    std::optional<std::string> answer = "Customers";
    int asked = 0;
    // The rename dialog is replaced; it gets the old name and the in-use check, and its answer is
    // the new name.
    frame->SetRenameDialog([&](const std::string& old, const FolderNameInUse&) {
        EXPECT_EQ(old, "Customers");
        ++asked;
        return answer;
    });
    Choose("Customers");
    EXPECT_EQ(frame->Action(ID_EDIT_RENAMEFOLDER)->shortcut(), QKeySequence(Qt::Key_F2));
    frame->Action(ID_EDIT_RENAMEFOLDER)->trigger();
    EXPECT_EQ(qelta::test::readTextFile(path), before);
    answer = "Clients";
    frame->Action(ID_EDIT_RENAMEFOLDER)->trigger();
    ASSERT_NE(Folder("Clients"), nullptr);
    // The dialog was asked both times, even when the name stayed the same.
    EXPECT_EQ(asked, 2);
    // An empty name is refused with STRING 5003 and the dialog stays.
    CDFolderNameLogic logic(prompter, "Clients");
    CDFolderName dialog(logic);
    dialog.show();
    dialog.findChild<QLineEdit*>(ControlName(IDC_FOLDER_NAME))->clear();
    // OK answers the refusal message that the click brings up.
    prompter.answers = {IDOK};
    dialog.findChild<QPushButton*>(ControlName(1))->click();
    // After the refusal the dialog stays open for another name.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompter.shown.back(),
              "Phone Book Editor: The folder name was not addressed. Please address folder name.");
    dialog.close();
    // The name of another folder is refused, with the phone book dialogs' message, and the dialog
    // stays; the book keeps both folders as they were.
    {
        // A second user folder is written straight to the file; the Refresh below brings it into
        // the tree.
        CPickerPhoneBook book;
        ASSERT_EQ(book.Initiate(path, 0), 1);
        int32_t id = 0;
        ASSERT_EQ(book.CreateNewFolder("Suppliers", id), 1);
    }
    frame->Action(ID_VIEW_REFRESH)->trigger();
    Choose("Clients");
    const std::string twoFolders = qelta::test::readTextFile(path);
    // The real dialog logic runs inside the replaced dialog, with the frame's in-use check passed
    // on to it.
    frame->SetRenameDialog([&](const std::string& old, const FolderNameInUse& inUse) -> std::optional<std::string> {
        CDFolderNameLogic renaming(prompter, old, inUse);
        CDFolderName renameDialog(renaming);
        renameDialog.show();
        auto* edit = renameDialog.findChild<QLineEdit*>(ControlName(IDC_FOLDER_NAME));
        auto* ok = renameDialog.findChild<QPushButton*>(ControlName(1));
        edit->setText("Suppliers");
        prompter.answers = {IDOK};
        prompter.shown.clear();
        ok->click();
        EXPECT_TRUE(renameDialog.isVisible());
        EXPECT_EQ(prompter.shown, std::vector<std::string>{"Phone Book Editor: The folder name was already existed. "});
        // A name is refused only when another folder has it, so the folder's own name passes with
        // no second message.
        edit->setText("Clients"); // its own name is no other folder's
        ok->click();
        EXPECT_FALSE(renameDialog.isVisible());
        EXPECT_EQ(prompter.shown.size(), 1u);
        // The name returned equals the old one, so the book is left as it was.
        return renaming.Name();
    });
    frame->Action(ID_EDIT_RENAMEFOLDER)->trigger();
    EXPECT_EQ(qelta::test::readTextFile(path), twoFolders);
    ASSERT_NE(Folder("Suppliers"), nullptr);
    ASSERT_NE(Folder("Clients"), nullptr);
    // Focus is given back to the frame after the dialogs took the window activation.
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // A right-click on a folder makes it current before the menu opens; Delete Folder acts on it.
    Choose("Favorite");
    // The timer closes whatever popup is active after 50 ms, so a context menu opened by the
    // request below does not keep the test waiting.
    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTreeWidgetItem* clients = Folder("Clients");
    emit frame->TreeView()->customContextMenuRequested(frame->TreeView()->visualItemRect(clients).center());
    // The folder under the click becomes current before the menu, so the commands act on Clients
    // and not on Favorite.
    EXPECT_EQ(frame->Document().CurrentFolderID(), CQeltapbTreeView::FolderOf(clients)->m_nID);
    EXPECT_TRUE(Enabled(ID_EDIT_DELETEFOLDER));
    // The question names the folder and how many addresses go with it; No keeps it.
    prompter.answers = {IDNO, IDYES};
    prompter.shown.clear();
    EXPECT_EQ(frame->Action(ID_EDIT_DELETEFOLDER)->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    frame->Action(ID_EDIT_DELETEFOLDER)->trigger();
    ASSERT_NE(Folder("Clients"), nullptr);
    frame->Action(ID_EDIT_DELETEFOLDER)->trigger();
    // Clients still holds Delta Print and Echo Labs, so the question gives 2 addresses.
    const std::string question =
        "Phone Book Editor: May I delete the folder \"Clients\"?\nThe addresses in it are deleted with it: 2.";
    EXPECT_EQ(prompter.shown, (std::vector<std::string>{question, question}));
    EXPECT_EQ(Folder("Clients"), nullptr);
    // The top folder is left with Favorite and Suppliers.
    EXPECT_EQ(frame->TreeView()->topLevelItem(0)->childCount(), 2);
}

TEST_F(EditorFrame, MenuAndDialogTextsComeFromTheLanguageModule)
{
    // A German module beside a program: its texts replace the English ones, what it lacks stays.
    const std::string folder = root.path() + "/app";
    // The module is copied into a resources folder beside a program path inside the state root,
    // the place CSDLocale is given to look in.
    ASSERT_TRUE(platform::createDirectories(folder + "/resources"));
    std::filesystem::copy_file(DEU_MODULE, folder + "/resources/resBOOKMANAGERDEU.so");
    CSDLocale locale(folder + "/bookmanager", kEditorModuleCode);
    // LoadLocale must give 1 for the module to be in use.
    ASSERT_EQ(locale.LoadLocale(0x0407), 1);
    // Texts are taken when a frame or dialog is built, so only the frame and dialog built while
    // the locale is set are German.
    SetCurrentResourceLocale(&locale);
    CMainFrame german(prompter, dialogs, path);
    CDFolderNameLogic renaming(prompter, "Clients");
    const CDFolderName germanRename(renaming);
    SetCurrentResourceLocale(nullptr);
    // Built after the locale is cleared, this dialog gets the English texts from the same logic.
    const CDFolderName englishRename(renaming);
    EXPECT_EQ(germanRename.windowTitle().toStdString(), "Ordner umbenennen");
    EXPECT_EQ(englishRename.windowTitle().toStdString(), "Rename Folder");
    for (const CDFolderName* dialog : {&germanRename, &englishRename}) {
        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        const auto label = std::find_if(labels.begin(), labels.end(), [](const QLabel* l) { return l->buddy() != nullptr; });
        ASSERT_NE(label, labels.end());
        // Both dialogs show the English label, as a text the module lacks stays English.
        EXPECT_EQ((*label)->text().toStdString(), "&Folder Name");
    }
    const QList<QAction*> menus = german.menuBar()->actions();
    // The menu bar has four menus; Edit keeps its English text as the module lacks one for it.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text().toStdString(), "&Datei");
    EXPECT_EQ(menus[1]->text().toStdString(), "&Edit");
    EXPECT_EQ(german.Action(ID_FILE_NEWADDRESS)->text().toStdString(), "&Neue Adresse");
    EXPECT_EQ(german.Action(ID_FILE_NEWGROUP)->text().toStdString(), "New &Group");
    // The fixture's frame, built before the locale was set, stays English.
    EXPECT_EQ(frame->Action(ID_FILE_NEWADDRESS)->text().toStdString(), "&New Address");
}

TEST(EditorBook, ABookThatCannotBeReadIsSaidSoAndStaysAsItIs)
{
    qelta::test::ScopedStateRoot root;
    std::string error;
    ASSERT_TRUE(WriteSamplePhoneBook(error)) << error;
    const std::string sample = qelta::test::readTextFile(SamplePhoneBookPath());
    ASSERT_FALSE(sample.empty());
    // The sample's text is turned into UTF-16 code units with two marker bytes in front, a book
    // the reader must find no XML element in.
    const QString wide = QString::fromStdString(sample);
    const std::string utf16 = "\xFF\xFE" + std::string(reinterpret_cast<const char*>(wide.utf16()),
                                                       static_cast<size_t>(wide.size()) * 2);
    // A million nested elements make a document the XML reader must refuse instead of descending
    // into.
    constexpr size_t kDepth = 1000000;
    std::string nested = "<?xml version=\"1.0\"?><system>";
    for (size_t i = 0; i < kDepth; ++i)
        nested += "<f>";
    for (size_t i = 0; i < kDepth; ++i)
        nested += "</f>";
    nested += "</system>";
    enum Kind { File, Folder, Fifo };
    struct Case {
        const char* what;
        std::string content;
        Kind kind = File;
        bool registered = true; // the phone book server
        std::string reason;     // the rule the file broke, as the warning's second line gives it
    } const cases[] = {
        {"a good book, but no phone book server", sample, File, false, ""},
        {"garbage", std::string("\x00\x01\xFE<?x\x7F\x80 garbage", 16), File, true, "it holds no XML element"},
        {"cut in half", sample.substr(0, sample.size() / 2), File, true, "the XML reader finds its text not well-formed (0x80048105)"},
        {"empty", "", File, true, "it holds no XML element"},
        {"a folder", "", Folder, true, "Is a directory"},
        {"a FIFO", "", Fifo, true, "Invalid argument"},
        {"100 MB of text", std::string(100u << 20, 'a'), File, true, "the XML reader finds its text not well-formed (0x80048105)"},
        {"nested a million deep", nested, File, true, "the XML reader finds its text not well-formed (0x80048105)"},
        {"UTF-16", utf16, File, true, "it holds no XML element"},
        {"XML, no book", "<notes><n>no book</n></notes>", File, true, "it has no /system/version"},
        {"a book without its id counter", "<system><version>1.0</version></system>", File, true,
         "it has no /system/newid/data"},
    };
    const std::string path = root.path() + "/books/Bad.xml";
    ASSERT_TRUE(platform::createDirectories(root.path() + "/books"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server library is registered only for cases that need it; the first case expects the
        // warning with no reason.
        if (c.registered) {
            ASSERT_TRUE(RegisterServerLibraries(std::array{"booktool.dll"}).empty());
        }
        // The previous case's file, folder or FIFO is removed, so each case starts with only its
        // own entry.
        std::filesystem::remove_all(path);
        if (c.kind == Folder) {
            ASSERT_TRUE(platform::createDirectories(path));
        } else if (c.kind == Fifo) {
            // A FIFO with owner read and write; reading it must fail, not wait for a writer.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            ASSERT_TRUE(platform::writeFileAtomic(path, c.content));
        }
        QueuedPrompter prompter;
        ScriptedBookDialogs dialogs;
        qelta::test::InlineProgress progress;
        // A document is built on its own with the scripted dialogs and an inline progress, so the
        // load runs without a frame.
        CQeltapbDoc doc(dialogs, progress);
        doc.SetPrompter(&prompter);
        doc.SetLoadPause(std::chrono::milliseconds(0));
        doc.SetPathName(path);
        doc.LoadBook();
        // The progress showed one caption, for loading, and no other step was started.
        EXPECT_EQ(progress.captions, std::vector<std::string>{"Loading Address..."});
        EXPECT_EQ(prompter.shown, std::vector<std::string>{"Phone Book Editor: '" + path
                                                           + "' is not a phone book file or cannot be read."
                                                           + (c.reason.empty() ? "" : "\nReason: " + c.reason + ".")});
        // A refused book leaves the document with no folders and no records.
        EXPECT_TRUE(doc.Folders().empty());
        EXPECT_TRUE(doc.Records().empty());
        // Nothing was written: no new book over it, no backup beside it.
        if (c.kind == Folder) {
            EXPECT_TRUE(std::filesystem::is_directory(path) && std::filesystem::is_empty(path));
        } else if (c.kind == Fifo) {
            EXPECT_TRUE(std::filesystem::is_fifo(path));
        } else {
            EXPECT_TRUE(qelta::test::readTextFile(path) == c.content) << "the file changed";
        }
        // The books folder holds exactly one entry, the bad path itself, so no backup or other
        // file was written beside it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path() + "/books"),
                                std::filesystem::directory_iterator()), 1);
    }
    // The last case's entry is removed before the state root goes.
    std::filesystem::remove_all(path);
}

TEST_F(EditorFrame, BooksAreNeverWrittenByTheFrame)
{
    // Ctrl+S writes nothing.
    const std::string before = qelta::test::readTextFile(path);
    // The save command is triggered directly; the book file must stay byte for byte the same.
    frame->Action(57603)->trigger();
    EXPECT_EQ(qelta::test::readTextFile(path), before);
    // A file that is no phone book, given on the command line, stays as it was after Refresh.
    const std::string other = root.path() + "/notes.xml";
    const std::string text = "<notes><n>keep me</n></notes>\n";
    qelta::test::writeTextFile(other, text);
    // A second frame on a file that is no phone book, loaded and then refreshed.
    CMainFrame second(prompter, dialogs, other);
    second.Document().SetLoadPause(std::chrono::milliseconds(0));
    second.Document().ReloadAll();
    second.Action(ID_VIEW_REFRESH)->trigger();
    EXPECT_EQ(qelta::test::readTextFile(other), text);
    // The refused file gives no folders in the tree.
    EXPECT_EQ(second.TreeView()->topLevelItemCount(), 0);

    // Ctrl+O makes the chosen book the document's; the next Refresh loads it.
    const std::string copy = platform::parentPath(path) + "/Copy.xml";
    ASSERT_TRUE(platform::writeFileAtomic(copy, before));
    // The prompter answers the open-file question with the copy's path.
    prompter.openFile = copy;
    EXPECT_EQ(frame->Action(57601)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    frame->Action(57601)->trigger();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Copy.xml - Phone Book Editor"));
    EXPECT_EQ(frame->Document().GetPathName(), copy);
    Choose("Customers");
    frame->Action(ID_VIEW_REFRESH)->trigger();
    // The copy has the sample's content; after Refresh the list shows the root's five records and
    // not the two of Customers chosen before.
    EXPECT_EQ(Rows().size(), 5);
    // Opening and refreshing wrote neither the copy nor the sample.
    EXPECT_EQ(qelta::test::readTextFile(copy), before);
    EXPECT_EQ(qelta::test::readTextFile(path), before);
}

TEST_F(EditorFrame, ARefusedBookLeavesTheBookShownBeforeAndNoTitleNamesIt)
{
    const QString title = frame->windowTitle();
    ASSERT_EQ(title, QStringLiteral("Sample.xml - Phone Book Editor"));
    const int folders = frame->TreeView()->topLevelItemCount();
    ASSERT_GT(folders, 0);
    const std::string bad = platform::parentPath(path) + "/Bad.xml";
    const std::string text = "<notes><n>no book</n></notes>\n";
    qelta::test::writeTextFile(bad, text);
    // The warning names the file, and its reason line the element the book lacks.
    const std::string refused =
        "Phone Book Editor: '" + bad + "' is not a phone book file or cannot be read.\nReason: it has no /system/version.";
    // Both ways of opening a book are tried with the same bad file and must end the same way.
    const struct {
        const char* what;
        std::function<void()> open;
    } ways[] = {
        {"Ctrl+O", [&] {
             prompter.openFile = bad;
             frame->Action(57601)->trigger();
         }},
        {"Open Phone Book", [&] {
             // The scripted open dialog answers 1 and gives the bad path and name.
             dialogs.answer = 1;
             dialogs.path = bad;
             dialogs.name = "Bad";
             frame->Action(ID_FILE_OPENPHONEBOOK)->trigger();
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        prompter.shown.clear();
        way.open();
        EXPECT_EQ(prompter.shown, std::vector<std::string>{refused});
        // The refused open leaves the title, the document's path and the folders of the book shown
        // before.
        EXPECT_EQ(frame->windowTitle(), title);
        EXPECT_EQ(frame->Document().GetPathName(), path);
        EXPECT_EQ(frame->TreeView()->topLevelItemCount(), folders);
        // Not among the recent files either.
        for (QAction* action : frame->findChildren<QAction*>())
            EXPECT_FALSE(action->text().contains(QStringLiteral("Bad.xml"))) << action->text().toStdString();
    }

    // Refused at the start, nothing is shown before it: the title names no book until it loads.
    CMainFrame second(prompter, dialogs, bad);
    second.Document().SetLoadPause(std::chrono::milliseconds(0));
    second.Document().ReloadAll();
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Phone Book Editor"));
    EXPECT_EQ(qelta::test::readTextFile(bad), text);
    // Once the sample is copied over the bad file, Refresh loads it and the title names it.
    ASSERT_TRUE(platform::copyFileAtomic(path, bad));
    second.Action(ID_VIEW_REFRESH)->trigger();
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Bad.xml - Phone Book Editor"));
}

TEST_F(EditorFrame, ABookOpenedByCtrlOOrTheRecentFilesIsShownAndChangedAtOnce)
{
    // Work.xml: the sample's records and one of its own.
    const std::string work = platform::parentPath(path) + "/Work.xml";
    // Work.xml starts as a copy of the sample, then gets one record of its own, "Work 12".
    ASSERT_TRUE(platform::copyFileAtomic(path, work));
    {
        CPhoneBook book;
        ASSERT_EQ(book.Initiate(work, 0), 1);
        int32_t id = 0;
        ASSERT_EQ(book.CreateNewRecord(PB_RECORD_FAX, "Work 12", kRootFolderId, id, 0), 1);
        ASSERT_EQ(book.AddRecordValue(id, PB_RECORD_FAX, "faxNumber", "12"), 1);
        ASSERT_EQ(book.FlushRecord(id, 0), 1);
    }
    const std::string sample = qelta::test::readTextFile(path);
    // The prompter answers the open question with Work.xml.
    prompter.openFile = work;
    frame->Action(57601)->trigger();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Work.xml - Phone Book Editor"));
    ASSERT_TRUE(Rows().contains("Work 12")) << Rows().join(",").toStdString();
    // A delete goes to the book shown.
    Select("Bruno Costa");
    prompter.answers = {IDYES};
    // The delete goes to Work.xml: the sample keeps Bruno Costa and Work.xml keeps its own record.
    frame->Action(ID_EDIT_DELETE)->trigger();
    EXPECT_FALSE(Rows().contains("Bruno Costa"));
    EXPECT_EQ(qelta::test::readTextFile(path), sample);
    EXPECT_EQ(qelta::test::readTextFile(work).find("Bruno Costa"), std::string::npos);
    EXPECT_NE(qelta::test::readTextFile(work).find("Work 12"), std::string::npos);

    // The recent files: Work first, then the sample, which opens at once.
    auto recent = [this](int i) { return frame->findChild<QAction*>(ControlName(57616 + i)); };
    ASSERT_NE(recent(1), nullptr);
    // Work.xml was opened last, so the second entry is the sample.
    recent(1)->trigger();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sample.xml - Phone Book Editor"));
    EXPECT_TRUE(Rows().contains("Bruno Costa"));
    EXPECT_FALSE(Rows().contains("Work 12"));
    // A recent book that is gone is named, leaves the list, and the book shown stays.
    ASSERT_TRUE(platform::removeFile(work));
    ASSERT_NE(recent(1), nullptr);
    recent(1)->trigger();
    EXPECT_EQ(prompter.shown.back(), "Phone Book Editor: The phone book " + work + " does not exist.");
    // The entry for the missing book is gone, and no second entry remains.
    EXPECT_EQ(recent(1), nullptr);
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Sample.xml - Phone Book Editor"));
    EXPECT_TRUE(Rows().contains("Bruno Costa"));
}

TEST_F(EditorFrame, EachKeyActsOnlyInItsOwnView)
{
    std::vector<std::string> renames;
    // Returning nullopt cancels each rename, so only the names asked for are recorded.
    frame->SetRenameDialog([&](const std::string& name, const FolderNameInUse&) {
        renames.push_back(name);
        return std::nullopt;
    });
    Choose("Customers");
    Select("Delta Print");
    // In the tree: DEL and Enter leave the list's record alone; Ctrl+D and F2 act on the folder.
    // The keys go to the focused view of the active window (the loading's progress took it away).
    auto focusOn = [this](QWidget* view) {
        frame->activateWindow();
        view->setFocus();
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == frame.get() && view->hasFocus(); });
    };
    ASSERT_TRUE(focusOn(frame->TreeView()));
    // In the tree, Delete and Return raise no question and open no dialog.
    QTest::keyClick(frame->TreeView(), Qt::Key_Delete);
    QTest::keyClick(frame->TreeView(), Qt::Key_Return);
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_TRUE(dialogs.calls.empty());
    // No answers the delete folder question that Ctrl+D raises, so Customers stays.
    prompter.answers = {IDNO};
    QTest::keyClick(frame->TreeView(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(frame->TreeView(), Qt::Key_F2);
    // The one message is the folder question; F2 asked to rename Customers.
    EXPECT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(renames, std::vector<std::string>{"Customers"});
    // In the list: Ctrl+D and F2 leave the folder alone; DEL and Enter act on the record.
    ASSERT_TRUE(focusOn(frame->ListView()));
    // The record is selected again after the focus moved to the list.
    Select("Delta Print");
    prompter.shown.clear();
    QTest::keyClick(frame->ListView(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(frame->ListView(), Qt::Key_F2);
    // In the list, Ctrl+D and F2 raise nothing and ask no rename.
    EXPECT_TRUE(prompter.shown.empty());
    EXPECT_EQ(renames.size(), 1u);
    ASSERT_NE(Folder("Customers"), nullptr);
    // No answers the record delete question that Delete raises.
    prompter.answers = {IDNO};
    QTest::keyClick(frame->ListView(), Qt::Key_Delete);
    QTest::keyClick(frame->ListView(), Qt::Key_Return);
    EXPECT_EQ(prompter.shown.size(), 1u);
    // Return opened the address dialog once for Delta Print.
    EXPECT_EQ(dialogs.calls, std::vector<std::string>{"ShowAddress(" + path + "," + std::to_string(IdOf("Delta Print")) + ")"});
    // Both records remain, as the delete was refused.
    EXPECT_EQ(Rows(), (QStringList{"Delta Print", "Echo Labs"}));
}

TEST_F(EditorFrame, ABackupLeftByAConversionThatDidNotEndIsOfferedAtTheNextStart)
{
    // The editor ended during an import: the backup holds the book as it was, the book a part of it.
    const std::string sample = qelta::test::readTextFile(path);
    // Each case is an answer to the backup question and whether the book must then be the sample
    // again.
    struct Case {
        int answer;
        bool restored;
    };
    for (const Case c : {Case{IDYES, true}, Case{IDNO, false}}) {
        // The backup holds the book as it was before the import.
        ASSERT_TRUE(platform::writeFileAtomic(path + ".backup", sample));
        {
            // A record is added to the book itself, standing for the part of an import already
            // written.
            CPhoneBook book;
            ASSERT_EQ(book.Initiate(path, 0), 1);
            int32_t id = 0;
            ASSERT_EQ(book.CreateNewRecord(PB_RECORD_FAX, "Half Imported", kRootFolderId, id, 0), 1);
            ASSERT_EQ(book.FlushRecord(id, 0), 1);
        }
        const std::string partial = qelta::test::readTextFile(path);
        prompter.answers = {c.answer};
        prompter.shown.clear();
        // A new frame on the book starts loading and finds the backup beside it.
        CMainFrame next(prompter, dialogs, path);
        next.Document().SetLoadPause(std::chrono::milliseconds(0));
        next.StartLoading();
        // Loading is complete once the document has folders.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !next.Document().Folders().empty(); }));
        // One question was asked, and it names the backup.
        ASSERT_EQ(prompter.shown.size(), 1u) << c.answer;
        EXPECT_NE(prompter.shown[0].find(path + ".backup"), std::string::npos) << prompter.shown[0];
        // Either answer removes the backup.
        EXPECT_FALSE(platform::pathExists(path + ".backup")) << c.answer;
        // Yes puts the backup's content back; No keeps the partly imported book.
        EXPECT_EQ(qelta::test::readTextFile(path), c.restored ? sample : partial) << c.answer;
        // The sample is written back so the next case starts from it.
        ASSERT_TRUE(platform::writeFileAtomic(path, sample));
    }
}

namespace {

// The import or export command run from the menu: inside its dialog each named converter is
// selected and run with its action button (the file choices come from the prompter), then Close.
// The names the dialog listed.
QStringList RunConverters(CMainFrame& frame, int command, int action, const QStringList& names)
{
    QStringList listed;
    // The zero-delay timer fires once the command's modal dialog runs its event loop, since
    // trigger does not return until the dialog closes.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<CDConverter*>(QApplication::activeModalWidget());
        // When the active modal widget is no converter dialog, nothing is pressed and the list
        // stays empty.
        if (!dialog)
            return;
        for (int row = 0; row < dialog->List()->count(); ++row)
            listed << dialog->List()->item(row)->text();
        for (const QString& name : names) {
            // A name the dialog does not list gives row -1.
            dialog->List()->setCurrentRow(static_cast<int>(listed.indexOf(name)));
            dialog->findChild<QPushButton*>(ControlName(action))->click();
        }
        // Close ends the dialog, so the trigger below can return.
        dialog->findChild<QPushButton*>(ControlName(IDC_CONVERTER_CLOSE))->click();
    });
    frame.Action(command)->trigger();
    // The names are in the order the dialog listed them.
    return listed;
}

} // namespace

TEST_F(EditorFrame, ImportAndExportRunConvertersWithTheBookBackedUp)
{
    const std::string dir = root.path() + "/converters";
    // Two converters are written into the directory: one working, one whose import and export
    // functions fail.
    qelta::test::WriteConverter(dir, {.folder = "lines", .module = QELTA_LINES_CONVERTER});
    qelta::test::WriteConverter(dir, {.folder = "failing", .module = QELTA_FAILING_CONVERTER, .name = "Failing",
                                      .importFn = "FailImport", .exportFn = "FailExport"});
    // The converter directory is written to the registry key where the dialog looks for it; the
    // write must give 1.
    ASSERT_EQ(CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).WriteString(kProductSubkey, "ConverterDirectory", dir), 1);
    const std::string before = qelta::test::readTextFile(path);
    EXPECT_TRUE(Enabled(ID_FILE_IMPORT) && Enabled(ID_FILE_EXPORT));

    // A failing import: "Converting Error" over the progress caption, the book as it was.
    prompter.openFile = root.path() + "/in.txt";
    // The import file has two lines, each a name and a number.
    qelta::test::writeTextFile(*prompter.openFile, "Imported One,0311\nImported Two,0312\n");
    // The dialog lists Failing before Lines.
    EXPECT_EQ(RunConverters(*frame, ID_FILE_IMPORT, IDC_CONVERTER_IMPORT, {"Failing"}),
              (QStringList{"Failing", "Lines"}));
    // The failure is one message: the progress caption followed by "Converting Error".
    EXPECT_EQ(prompter.shown, (std::vector<std::string>{"Importing Address...: Converting Error"}));
    // After a failed import the book is unchanged and no backup is left.
    EXPECT_EQ(qelta::test::readTextFile(path), before);
    EXPECT_FALSE(platform::pathExists(path + ".backup"));

    // A working one: its records are listed after the dialog.
    RunConverters(*frame, ID_FILE_IMPORT, IDC_CONVERTER_IMPORT, {"Lines"});
    // The working converter's two records are in the list once the dialog closes.
    EXPECT_TRUE(Rows().contains("Imported One") && Rows().contains("Imported Two")) << Rows().join(",").toStdString();
    EXPECT_FALSE(Rows().contains("Partial"));
    // After a working import no backup is left either.
    EXPECT_FALSE(platform::pathExists(path + ".backup"));

    // An export through the save choice.
    prompter.saveFile = root.path() + "/out.txt";
    RunConverters(*frame, ID_FILE_EXPORT, IDC_CONVERTER_EXPORT, {"Lines"});
    // The exported file reads the same as the book file.
    EXPECT_EQ(qelta::test::readTextFile(*prompter.saveFile), qelta::test::readTextFile(path));
    // Only the failing import's message was shown; the working import and the export raised none.
    EXPECT_EQ(prompter.shown.size(), 1u);
}
