// The real sheet offscreen, over the real devicelistlib and the recording spooler: the pages'
// controls, Apply and OK, the lazily filled printer list, Tab order and help.
#include "common/prompter.h"
#include "common/registry_helper.h"
#include "devicelist/devicelist.h"
#include "envsetup/app/envsetup_sheet.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/spooler.h"
#include "platform/tests/support/loopback.h"
#include "platform/state.h"
#include "platform/tests/support/recording_spooler.h"
#include "platform/tests/support/test_support.h"
#include "uiwidgets/control_name.h"
#include "uiwidgets/tests/support/layout_order.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <unistd.h>

namespace {

using platform::RecordingSpooler;

// Keeps each message's text and answers IDOK; the font dialog's answer is whatever the test set,
// and it is empty until then.
class ScriptedPrompter : public IPrompter {
public:
    int MessageBox(const std::string& strText, const std::string&, unsigned) override
    {
        shown.push_back(strText);
        return IDOK;
    }
    std::optional<FontChoice> ChooseFont(const FontChoice&) override { return answer; }
    std::vector<std::string> shown;
    std::optional<FontChoice> answer;
};

// The settings the header page stores are read back from here to check what Apply and OK wrote.
CRegistryHelper User() { return CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix); }

// Finds a widget by the name ControlName gives the control ID; when none of that type has it, the
// failure names the ID and null is returned.
template <typename W>
W* Control(QWidget& sheet, int nId)
{
    W* widget = sheet.findChild<W*>(ControlName(nId));
    EXPECT_TRUE(widget) << nId;
    return widget;
}

class EnvsetupSheet : public ::testing::Test {
protected:
    // "Office" gets a model and "Lab" a place, so the page's columns can be checked. The stored
    // size of 105 tenths shows as "10" in the size edit, because 105 / 10 is 10 in whole numbers.
    void SetUp() override
    {
        spooler_ = RecordingSpooler::install("Office");
        spooler_->setMakeAndModel("Office", "Qelta MX-5000");
        spooler_->addPrinter("Lab");
        spooler_->setPlace("Lab", "Room 10");
        ASSERT_EQ(DEVICELISTLIB_UpdatePrinterList(nullptr), 1);
        User().WriteString(kProductSubkey, kHeaderFontFaceValue, "Arial");
        User().WriteDword(kProductSubkey, kHeaderFontSizeValue, 105);
    }

    // Shows the printer page and waits for the print system's answer.
    static void ShowPrinterPage(CEnvsetupDlg& sheet)
    {
        sheet.findChild<QTabWidget*>()->setCurrentIndex(1);
        QCoreApplication::processEvents();
        // qWaitFor keeps events flowing, so the wake can reach the window's thread and the answer
        // can be taken. It fails if the page is still asking at qWaitFor's limit.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.Logic().m_Printer.IsAsking(); }));
    }

    qelta::test::ScopedStateRoot root_;
    std::shared_ptr<RecordingSpooler> spooler_;
    ScriptedPrompter prompter_;
};

TEST_F(EnvsetupSheet, HeaderEditsEnableApplyWhichWritesThem)
{
    // Every address the sheet hands over as help is kept here, so the test can show that Enter
    // does not open help.
    std::vector<std::string> opened;
    CEnvsetupDlg sheet(prompter_, [&](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    sheet.show();
    sheet.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    EXPECT_EQ(sheet.windowTitle(), "Qelta Environment Setting");
    EXPECT_EQ(Control<QLineEdit>(sheet, IDC_FONT_FACE)->text(), "Arial");
    EXPECT_EQ(Control<QLineEdit>(sheet, IDC_FONT_SIZE)->text(), "10");
    EXPECT_TRUE(Control<QLineEdit>(sheet, IDC_FONT_FACE)->isReadOnly());
    EXPECT_TRUE(Control<QLineEdit>(sheet, IDC_FONT_SIZE)->isReadOnly());
    auto* apply = Control<QPushButton>(sheet, ID_APPLY_NOW);
    // No page has a change yet, so Apply is offered only after an edit.
    EXPECT_FALSE(apply->isEnabled());

    // Typing marks the header page modified, which turns Apply on.
    QTest::keyClicks(Control<QLineEdit>(sheet, IDC_HEADER_USER_NAME), "Ann");
    EXPECT_TRUE(apply->isEnabled());
    // The chosen size of 120 tenths shows as "12" (120 / 10).
    prompter_.answer = FontChoice{"DejaVu Serif", 120, 400};
    QTest::mouseClick(Control<QPushButton>(sheet, IDC_SELECT_FONT), Qt::LeftButton);
    EXPECT_EQ(Control<QLineEdit>(sheet, IDC_FONT_FACE)->text(), "DejaVu Serif");
    EXPECT_EQ(Control<QLineEdit>(sheet, IDC_FONT_SIZE)->text(), "12");
    // Apply writes the values, with the size in tenths, and clears the page's change, so Apply
    // greys again while the sheet stays open.
    QTest::mouseClick(apply, Qt::LeftButton);
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(User().ReadString(kProductSubkey, kHeaderUserNameValue, ""), "Ann");
    EXPECT_EQ(User().ReadDword(kProductSubkey, kHeaderFontSizeValue, 0), 120u);
    EXPECT_TRUE(sheet.isVisible());
    // Enter then presses OK, wherever the greyed Apply left the focus.
    ASSERT_TRUE(QApplication::focusWidget());
    // The sheet ending Accepted shows that Enter reached OK and not help.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(opened.empty()) << "help opened";
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(EnvsetupSheet, TheFaxNumberBoxHoldsATelephoneNumberSaysWhatItRefusesAndAltAApplies)
{
    // A stored number the rule refuses is shown as it is; keys may take characters out of it. Digits,
    // "+", blanks and "-" go in as a fax header carries them; any other key, or a paste of other
    // text, is refused and the note under the box says what it takes, until an edit is taken.
    // Alt+A is Apply's, not a letter for the box.
    User().WriteString(kProductSubkey, kHeaderTelNumberValue, "R03*1");
    CEnvsetupDlg sheet(prompter_);
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    auto* box = Control<QLineEdit>(sheet, IDC_HEADER_TEL_NUMBER);
    auto* note = Control<QLabel>(sheet, IDC_TEL_NUMBER_NOTE);
    auto* apply = Control<QPushButton>(sheet, ID_APPLY_NOW);
    EXPECT_EQ(box->text().toStdString(), "R03*1");
    EXPECT_FALSE(note->isVisible());
    box->setFocus();
    box->setCursorPosition(0);
    // Delete at position 0 takes "R" out. The "4" typed at the end is refused while "*" stays in
    // the text, and the note appears.
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClicks(box, "4");
    EXPECT_EQ(box->text().toStdString(), "03*1") << "one stray character taken out, nothing typed in";
    EXPECT_TRUE(note->isVisible());
    // Typing over the whole selection replaces the text with one the rule takes, and that accepted
    // edit hides the note.
    box->selectAll();
    QTest::keyClicks(box, "+49 30 1234-56");
    EXPECT_FALSE(note->isVisible());
    // Each refused key shows the note, and the next accepted "7" hides it. Backspace then takes
    // that "7" out, so every pass starts from "+49 30 1234-56".
    for (const char* refused : {"*", "#", "R", "x", "/", "."}) {
        QTest::keyClicks(box, refused);
        EXPECT_TRUE(note->isVisible()) << refused;
        QTest::keyClicks(box, "7");
        EXPECT_FALSE(note->isVisible()) << refused;
        QTest::keyClick(box, Qt::Key_Backspace);
    }
    QTest::keyClicks(box, "7");
    // After the loop, this "7" makes "+49 30 1234-567", the text the rest of the test expects to
    // stay.
    EXPECT_EQ(box->text().toStdString(), "+49 30 1234-567");
    EXPECT_EQ(note->text().toStdString(), "Only digits, \"+\", blanks and \"-\" can be entered for the FAX number.");
    // A paste is refused whole when any character fails (letters and ".", a tab, "#"), even over a
    // full selection, and the note shows.
    for (const char* pasted : {"Tel. 030 1234", "030\t1234", "0301234#"}) {
        QApplication::clipboard()->setText(QString::fromUtf8(pasted));
        box->selectAll();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text().toStdString(), "+49 30 1234-567") << pasted;
        EXPECT_TRUE(note->isVisible()) << pasted;
    }
    EXPECT_TRUE(apply->isEnabled());
    // Alt+A is taken by Apply and types nothing into the box.
    QTest::keyClick(box, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(box->text().toStdString(), "+49 30 1234-567");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !apply->isEnabled(); })) << "Alt+A applied"; // a shortcut's click is animated
    EXPECT_EQ(User().ReadString(kProductSubkey, kHeaderTelNumberValue, ""), "+49 30 1234-567");
}

TEST_F(EnvsetupSheet, ThePrinterPageChoosesThePrinterAndOkStoresIt)
{
    CEnvsetupDlg sheet(prompter_);
    sheet.show();
    auto* list = Control<QTreeWidget>(sheet, IDC_PRINTER_LIST);
    EXPECT_EQ(list->topLevelItemCount(), 0); // read when first shown
    ShowPrinterPage(sheet);
    // The two rows are the two printers SetUp installed, listed only once the page is shown.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(2), "Room 10");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked); // no stored printer: no row marked
    EXPECT_TRUE(list->header()->sectionsMovable());
    EXPECT_EQ(list->columnWidth(0), 160);

    auto* use = Control<QCheckBox>(sheet, IDC_USE_USER_PRINTER);
    // Nothing is stored, so the check box starts unset, and the list and Set As Default follow it.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(Control<QPushButton>(sheet, IDC_SET_DEFAULT)->isEnabled());
    // Setting the check box changes the page, so Apply is offered along with the list and Update
    // List.
    QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(8, use->height() / 2));
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(sheet, IDC_UPDATE_LIST)->isEnabled());
    EXPECT_TRUE(Control<QPushButton>(sheet, ID_APPLY_NOW)->isEnabled());

    // The Name column is the sort column, reversed: a click sorts it ascending, the next reversed.
    const QPoint title(list->header()->sectionViewportPosition(0) + 5, list->header()->height() / 2);
    // The sort starts on column 0 reversed, so the first click on that column sorts ascending
    // ("Lab" before "Office") and the second reverses it.
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Lab");
    QTest::mouseClick(list->header()->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Office");

    // After the reversed sort, row 1 is "Lab".
    list->setCurrentItem(list->topLevelItem(1));
    // Set As Default stores the printer at once, before OK or Apply.
    QTest::mouseClick(Control<QPushButton>(sheet, IDC_SET_DEFAULT), Qt::LeftButton);
    std::string stored;
    EXPECT_EQ(DEVICELISTLIB_GetUserDefinedPrinter(stored), 1);
    EXPECT_EQ(stored, "Lab");
    QTest::mouseClick(Control<QPushButton>(sheet, 1), Qt::LeftButton); // OK
    EXPECT_FALSE(sheet.isVisible());
    // OK stored the check box; no message was shown because a printer was chosen.
    EXPECT_EQ(DEVICELISTLIB_GetIsUseUserDefinedPrinter(), 1);
    EXPECT_TRUE(prompter_.shown.empty());
}

// A print server that takes the connection and never answers holds neither the sheet nor the page:
// Update List comes back at once, the page says that the print server is asked while its list and
// buttons wait, and the Header Setting page takes keys meanwhile; at the question's limit "FAILED"
// is told and the rows stay.
TEST_F(EnvsetupSheet, APrintServerThatDoesNotAnswerHoldsNeitherTheSheetNorThePage)
{
    CEnvsetupDlg sheet(prompter_);
    sheet.show();
    ShowPrinterPage(sheet);
    auto* use = Control<QCheckBox>(sheet, IDC_USE_USER_PRINTER);
    QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(8, use->height() / 2));
    auto* list = Control<QTreeWidget>(sheet, IDC_PRINTER_LIST);
    auto* note = Control<QLabel>(sheet, IDC_LIST_NOTE);
    auto* update = Control<QPushButton>(sheet, IDC_UPDATE_LIST);
    ASSERT_EQ(list->topLevelItemCount(), 2);

    // A loopback socket that listens but never answers, so the CUPS spooler pointed at it gets no
    // reply.
    int port = 0;
    const int listener = qelta::test::listenOnLoopback(16, port);
    ASSERT_GE(listener, 0);
    ::setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
    platform::setSpooler(platform::makeCupsSpooler());
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(update, Qt::LeftButton);
    // The click comes back before the print system's time limit, because the question runs off the
    // window's thread.
    EXPECT_LT(clock.elapsed(), kPrinterListTimeLimit.count()) << "Update List waited for the print server";
    EXPECT_TRUE(sheet.Logic().m_Printer.IsAsking());
    EXPECT_TRUE(note->isVisibleTo(&sheet));
    EXPECT_EQ(note->text().toStdString(), "Asking the print server for its printers...");
    // While the question runs, the list and Update List wait and the old rows stay.
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(update->isEnabled());
    EXPECT_EQ(list->topLevelItemCount(), 2);
    // The header page keeps taking keys while the printer page asks.
    sheet.findChild<QTabWidget*>()->setCurrentIndex(0);
    QTest::keyClicks(Control<QLineEdit>(sheet, IDC_HEADER_USER_NAME), "Ann");
    EXPECT_EQ(Control<QLineEdit>(sheet, IDC_HEADER_USER_NAME)->text(), "Ann");
    EXPECT_TRUE(sheet.Logic().m_Printer.IsAsking());

    // The question ends at its own limit; this wait is longer than that.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sheet.Logic().m_Printer.IsAsking(); }, 30000));
    // "FAILED" is told exactly once, the two rows stay, and the list's controls come back.
    EXPECT_EQ(prompter_.shown, (std::vector<std::string>{"FAILED"}));
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(update->isEnabled());
    EXPECT_FALSE(note->isVisibleTo(&sheet));
    ::unsetenv("CUPS_SERVER");
    ::close(listener);
}

TEST_F(EnvsetupSheet, OkWithTheDefaultPrinterInUseAndNoneChosenKeepsTheSheetOpenOnThePrinterPage)
{
    CEnvsetupDlg sheet(prompter_);
    sheet.show();
    ShowPrinterPage(sheet);
    auto* use = Control<QCheckBox>(sheet, IDC_USE_USER_PRINTER);
    // The check box is set with no printer stored and no row selected, so the page has no printer
    // choice.
    QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(8, use->height() / 2));
    auto* tabs = sheet.findChild<QTabWidget*>();
    tabs->setCurrentIndex(0);
    // OK from the header tab fails on the printer page: the sheet stays open, switches to tab 1,
    // shows one message and stores nothing.
    QTest::mouseClick(Control<QPushButton>(sheet, 1), Qt::LeftButton); // OK
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(prompter_.shown.size(), 1u);
    EXPECT_EQ(DEVICELISTLIB_GetIsUseUserDefinedPrinter(), 0);
}

// Settings that cannot be saved (the folder of the user's settings cannot be made, say) keep the
// sheet open on the header page with the system's reason; once they can, OK saves them.
TEST_F(EnvsetupSheet, OkOrApplyThatCannotSaveKeepsTheSheetOpenWithTheReason)
{
    CEnvsetupDlg sheet(prompter_);
    sheet.show();
    QTest::keyClicks(Control<QLineEdit>(sheet, IDC_HEADER_USER_NAME), "Ann");
    auto* tabs = sheet.findChild<QTabWidget*>();
    // Leaving the sheet on the printer tab shows that a failed save moves it back to the header
    // tab.
    ShowPrinterPage(sheet);
    const std::string folder = platform::userStateFolder();
    // A plain file in place of the settings folder makes creating that folder fail with the
    // system's "Not a directory".
    ASSERT_EQ(::rename(folder.c_str(), (folder + ".aside").c_str()), 0);
    qelta::test::writeTextFile(folder, "not a folder");
    auto* apply = Control<QPushButton>(sheet, ID_APPLY_NOW);
    // Apply and then OK each fail the same way, and the header page keeps its change, so Apply
    // stays offered.
    for (QPushButton* button : {apply, Control<QPushButton>(sheet, 1)}) {
        prompter_.shown.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_TRUE(apply->isEnabled());
        ASSERT_EQ(prompter_.shown.size(), 1u);
        EXPECT_TRUE(prompter_.shown[0].starts_with("The settings cannot be saved: ")) << prompter_.shown[0];
        EXPECT_NE(prompter_.shown[0].find("Not a directory"), std::string::npos) << prompter_.shown[0];
    }
    // With the folder back in place, the next OK saves and closes the sheet.
    ASSERT_EQ(::unlink(folder.c_str()), 0);
    ASSERT_EQ(::rename((folder + ".aside").c_str(), folder.c_str()), 0);
    prompter_.shown.clear();
    QTest::mouseClick(Control<QPushButton>(sheet, 1), Qt::LeftButton); // OK
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(prompter_.shown.empty());
    EXPECT_EQ(User().ReadString(kProductSubkey, kHeaderUserNameValue, ""), "Ann");
}

TEST_F(EnvsetupSheet, TabFollowsTheLayoutOnBothPages)
{
    CEnvsetupDlg sheet(prompter_);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(QApplication::focusWidget());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), ControlName(IDC_FONT_FACE))
        << "opened in the page's first field";
    // Checks the header page's Tab chain against its layout.
    EXPECT_TRUE(qelta::test::TabOrderFollowsLayout(sheet.findChild<QWidget*>(ControlName(IDD_HEADER_SETTING))));
    ShowPrinterPage(sheet);
    // Setting the check box enables the printer controls so that Tab reaches them.
    Control<QCheckBox>(sheet, IDC_USE_USER_PRINTER)->click();
    EXPECT_TRUE(qelta::test::TabOrderFollowsLayout(sheet.findChild<QWidget*>(ControlName(IDD_PRINTER_SETTING))));
}

TEST_F(EnvsetupSheet, HelpOpensTheSheetsTopicOfTheShippedFile)
{
    std::vector<std::string> opened;
    CEnvsetupDlg sheet(prompter_, [&](const std::string& address) {
        opened.push_back(address);
        return true;
    });
    sheet.show();
    // F1 and the Help button should each open the address once: the data folder, the help file and
    // "#131206".
    QTest::keyClick(&sheet, Qt::Key_F1);
    QTest::mouseClick(Control<QPushButton>(sheet, IDHELP), Qt::LeftButton);
    const std::string shipped = platform::dataFolder() + "/Sendwizard2.html#131206";
    EXPECT_EQ(opened, (std::vector<std::string>{shipped, shipped}));
    EXPECT_EQ(qelta::test::missingHelpAnchor(shipped), "");
    EXPECT_TRUE(prompter_.shown.empty());
}

} // namespace
