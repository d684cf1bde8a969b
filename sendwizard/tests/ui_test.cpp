// The wizard's start-up and sheet offscreen: the work file's fate, the pages, the host endpoint
// and help, with message boxes answered by a script.
#include "common/work_files.h"
#include "common/prompter.h"
#include "common/resource_locale.h"
#include "common/resource_module.h"
#include "common/registry_helper.h"
#include "devicelist/devicelist.h"
#include "imaging/tests/tiff_pages_support.h"
#include "platform/state.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/tests/support/cups_server.h"
#include "platform/tests/support/recording_spooler.h"
#include "platform/tests/support/test_support.h"
#include "sendwizard/app/main_sheet.h"
#include "sendwizard/app/page_display.h"
#include "uiwidgets/progress_runner.h"
#include "sendwizard/app/wizard_dialogs.h"
#include "sendwizard/imagekit_binding.h"
#include "sendwizard/page_view.h"
#include "sendwizard/wizard_strings.h"
#include "sendwizard/tests/wizard_test_support.h"
#include "uiwidgets/view_helpers.h"
#include "uiwidgets/worker_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QRegularExpression>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <stdexcept>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using wizard_test::ScriptedPrompter;

// Types a destination and clears the skip box, so Next goes on to the cover page.
void LeaveDestinationPage(CPSMainui& wizard)
{
    wizard.findChild<QLineEdit*>("id1008")->setText("123");
    wizard.findChild<QCheckBox*>("id1117")->setChecked(false);
    // Callers go on to treat the wizard as standing on IDD_SELECT_COVER after this call; one test
    // asserts it before it picks the cover page.
    wizard.next();
}

// Runs the real sheet without a loop of its own: a check, then Cancel.
class CancellingRunner : public ISheetRunner {
public:
    explicit CancellingRunner(IPrompter& prompter) : m_Prompter(prompter) {}
    // Walks the chain the sheet itself reports, starting at startId() and following each page's
    // SheetNextId() until that returns -1, and records "objectName title" for each step. No button
    // is pressed and no page is validated on the way. A chain that never reached -1 would hang the
    // test.
    int Run(CPSMainuiLogic& sheet, platform::Endpoint* host) override
    {
        // These counters are set before the sheet is built, so a test can tell from runs == 0 that
        // a start was refused before any sheet existed.
        ++runs;
        hadHost = host != nullptr;
        modelType = sheet.m_nModelType;
        CPSMainui wizard(sheet, m_Prompter);
        wizard.show();
        // Cleared on each run, so a runner used for several RunSendWizard calls holds only the
        // titles of its last run.
        titles.clear();
        for (int id = wizard.startId(); id != -1; id = wizard.PageOf(id)->SheetNextId())
            titles.push_back(wizard.page(id)->objectName().toStdString() + " " + wizard.page(id)->title().toStdString());
        wizard.QDialog::reject(); // closes without the quit question
        // After QDialog::reject() the result is QDialog::Rejected, which is 0, the value the start
        // tests expect RunSendWizard to hand back.
        return wizard.result();
    }
    // A reference only, so the prompter must outlive the runner; each test declares the prompter
    // first.
    IPrompter& m_Prompter;
    // -1 is the value before any run; a run overwrites it with the sheet's m_nModelType.
    int runs = 0, modelType = -1;
    bool hadHost = false;
    std::vector<std::string> titles;
};

// Each test gets its own state root, a recording spooler for the queue "Fax", and a one-page G4
// TIFF at spool/job.tif under that root to act as the wizard's page file.
class WizardStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The returned handle is kept so tests can read the recorded documents; TearDown clears
        // the spooler with setSpooler(nullptr), so the next test does not inherit it.
        spooler = platform::RecordingSpooler::install("Fax");
        work = root.path() + "/spool/job.tif";
        ASSERT_TRUE(platform::createDirectories(root.path() + "/spool"));
        // One page 1728 pixels wide and 100 lines high, CCITT G4 compressed, at 200 by 100 dpi.
        // Tests that run the wizard twice rewrite it, because a finished run removes it.
        imaging_test::writeBilevel(work, {imaging_test::Bits::pattern(1728, 100)}, {COMPRESSION_CCITTFAX4, 200, 100});
    }
    void TearDown() override { platform::setSpooler(nullptr); }
    qelta::test::ScopedStateRoot root;
    std::shared_ptr<platform::RecordingSpooler> spooler;
    std::string work;
};

// A clean close removes the work file and returns 0. With no other host endpoint present, the
// runner receives one. Model type 0 is the model for the "Fax" printer named by -P. The chain
// lists five pages, id108 Ready To Send included, even though other tests say that page is never
// shown.
TEST_F(WizardStart, ClosingTheSheetDeletesTheWorkFileAndShowsThePagesInOrder)
{
    ScriptedPrompter prompter;
    CancellingRunner runner(prompter);
    EXPECT_EQ(RunSendWizard({"/SA4", "-PFax", "-DReport: Q3", work}, prompter, runner), 0);
    EXPECT_EQ(runner.runs, 1);
    EXPECT_TRUE(runner.hadHost);
    EXPECT_EQ(runner.modelType, 0);
    EXPECT_FALSE(platform::pathExists(work));
    EXPECT_EQ(runner.titles, (std::vector<std::string>{"id107 Select Destination", "id110 Select Cover Sheet",
                                                       "id121 Set Job Parameter", "id111 Preview FAX Image",
                                                       "id108 Ready To Send"}));
}

// The help's topic of each page names the page's controls as the wizard shows them: every name the
// topic explains is a control of its page for some printer, every button, box and group the page
// shows is explained, and no topic stands for a page the wizard never shows.
TEST_F(WizardStart, EachPageHelpTopicNamesThePagesControls)
{
    // The help shipped beside the program. The checks below work on its raw HTML text, not on a
    // rendered view.
    const std::string file = platform::dataFolder() + "/Sendwizard2.html";
    const QString help = QString::fromStdString(qelta::test::readTextFile(file));
    ASSERT_FALSE(help.isEmpty());
    // Strips every tag and collapses white space, so "<b>Add</b>\n  Delete" becomes "Add Delete".
    auto plain = [](QString text) {
        return text.remove(QRegularExpression(QStringLiteral("<[^>]*>"))).simplified();
    };
    // Normalises a label the way both sides are compared: "FA&X Number:" loses the mnemonic '&'
    // and the trailing ':' and becomes "FAX Number". Repeated trailing ':' or '.' characters all
    // go.
    auto name = [](QString text) {
        text.remove(QLatin1Char('&'));
        text = text.trimmed();
        while (text.endsWith(QLatin1Char(':')) || text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text.trimmed();
    };
    // A topic runs from its <h2 id="N"> heading to the next "<h2", or to the end of the file.
    // Searching from start + 4 steps past the topic's own "<h2". A missing heading gives an empty
    // string.
    auto topic = [&](int id) {
        const qsizetype start = help.indexOf(QStringLiteral("<h2 id=\"%1\">").arg(id));
        if (start < 0)
            return QString();
        const qsizetype end = help.indexOf(QStringLiteral("<h2"), start + 4);
        return help.mid(start, end < 0 ? -1 : end - start);
    };
    // Each page id paired with the id of its help topic heading. Ready To Send has no entry here;
    // the final check below expects it to have no topic at all.
    const std::pair<int, int> pages[] = {{IDD_SELECT_DESTINATION, 131201}, {IDD_SELECT_COVER, 131202},
                                         {IDD_SET_PARAMS, 131203}, {IDD_PREVIEW, 131204}};
    std::map<int, std::set<QString>> shown;   // page -> every control text shown for some printer
    std::map<int, std::set<QString>> buttons; // page -> the buttons, boxes and groups shown
    // The sheet is built once for each of the model types 0 to 4. Controls differ by model, so the
    // sets hold the union, and a topic may explain a control that only some printers show.
    for (int model : {0, 1, 2, 3, 4}) {
        CPSMainuiLogic sheet;
        sheet.m_nModelType = model;
        ScriptedPrompter prompter;
        CPSMainui wizard(sheet, prompter);
        for (const auto& [page, id] : pages) {
            QWidget* widget = wizard.page(page);
            ASSERT_TRUE(widget) << page;
            for (QWidget* control : widget->findChildren<QWidget*>()) {
                // isVisibleTo(widget) judges visibility relative to the page, so pages that are
                // not current and a sheet never shown still count. Controls this model hides are
                // left out.
                if (!control->isVisibleTo(widget))
                    continue;
                QString text;
                // Only buttons, group boxes and labels with a buddy give a text. Plain captions
                // and information labels without a buddy never enter either set.
                if (auto* button = qobject_cast<QAbstractButton*>(control))
                    text = button->text();
                else if (auto* group = qobject_cast<QGroupBox*>(control))
                    text = group->title();
                else if (auto* label = qobject_cast<QLabel*>(control); label && label->buddy())
                    text = label->text();
                // Controls without a text of their own, such as edit boxes and lists, give an
                // empty name and are skipped.
                if (name(text).isEmpty())
                    continue;
                shown[page].insert(name(text));
                // Buddy labels may be explained but need not be. Buttons, boxes and groups go into
                // the stricter set that every topic must mention.
                if (!qobject_cast<QLabel*>(control))
                    buttons[page].insert(name(text));
            }
        }
    }
    for (const auto& [page, id] : pages) {
        const QString section = topic(id);
        ASSERT_FALSE(section.isEmpty()) << "no topic " << id;
        // The lazy (.*?) makes one match per <dt> term. A term may hold several names separated by
        // ", ", and each of them must be a control the page shows for some model.
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("<dt>(.*?)</dt>")).globalMatch(section);
        while (it.hasNext())
            for (const QString& explained : plain(it.next().captured(1)).split(QStringLiteral(", ")))
                EXPECT_TRUE(shown[page].count(name(explained)))
                    << id << ": the page shows no \"" << explained.toStdString() << "\"";
        // contains() is a substring test on the tag-free text, so a topic that mentions "Delete
        // All" also satisfies a control named "Delete".
        const QString text = plain(section);
        for (const QString& control : buttons[page])
            EXPECT_TRUE(text.contains(control)) << id << ": \"" << control.toStdString() << "\" is not explained";
    }
    // Nothing is attached to the wizard's dialogs here: only the topic lookup on the help text
    // runs.
    EXPECT_TRUE(topic(131205).isEmpty()) << "the wizard shows no Ready To Send page";
}

// The page files the wizard refuses at its start: the headline names the page file, not the
// installation, and the line below says why; the file stays.
TEST_F(WizardStart, FailuresBeforeTheSheetKeepTheWorkFile)
{
    // A single runner is used for every refused start below. Its run count is checked only at the
    // end, so that check covers all of them.
    ScriptedPrompter prompter;
    CancellingRunner runner(prompter);
    // Every refusal shares this first line. The second line, built per case below, names the page
    // file and the reason.
    const std::string headline = "The FAX image file cannot be read.\n";
    // The bytes of the fixture's valid TIFF, used to build the truncated and the unreadable copies
    // below.
    const std::string tiff = imaging_test::readBytes(work);
    // Each row is written as a file and must be refused with the same reason. "cut.tif" keeps only
    // the first 24 bytes of a valid TIFF, and "empty.tif" has no bytes at all.
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"job.txt", "not an image"},
        {"raw.g3", std::string("\x00\x10\x01\x4d\xa8\x00\x10\x01", 8) + std::string(400, '\xaa')},
        {"cut.tif", tiff.substr(0, 24)},
        {"picture.tif", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(64, '\0')},
        {"empty.tif", ""},
    };
    for (const auto& row : refused) {
        const std::string path = root.path() + "/spool/" + row.name;
        imaging_test::writeBytes(path, row.bytes);
        // The exact message the prompter expects for this file, path included. The same prompter
        // is reused, so each case sets its own expectation.
        prompter.expected = {headline + "the page file " + path + " is not a fax image that can be read"};
        // Any nonzero exit counts as a refusal. A refused file must stay where it was, unlike the
        // work file of a completed run.
        EXPECT_NE(RunSendWizard({path}, prompter, runner), 0) << row.name;
        EXPECT_TRUE(platform::pathExists(path)) << row.name;
    }
    // One the user may not read says so (root reads it all the same).
    if (::geteuid() != 0) {
        const std::string locked = root.path() + "/spool/locked.tif";
        imaging_test::writeBytes(locked, tiff);
        // Mode 0 clears every permission bit, so opening the file fails and the reason carries the
        // system's "Permission denied" text.
        ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
        prompter.expected = {headline + "the page file " + locked + " cannot be read: Permission denied"};
        EXPECT_NE(RunSendWizard({locked}, prompter, runner), 0);
        EXPECT_TRUE(platform::pathExists(locked));
    }

    // A mistyped path reads as a switch: the reason names it, or says that no page file came.
    const std::string missing = root.path() + "/spool/missing.tif";
    // Each row's arguments and the reason its message must give. "/Data/fax.tif" starts with '/',
    // as the switch /SA4 does, and is still reported as a page file that does not exist.
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } unread[] = {
        {{"-SA4", "-PQelta Fax", missing}, "the page file " + missing + " does not exist"},
        {{"-SA4", "-DReport"}, "no page file was given"},
        {{"-SA4", "/Data/fax.tif"}, "the page file /Data/fax.tif does not exist"},
    };
    // No new file is written for these rows. The first and third name paths that do not exist, and
    // the second gives no page file at all.
    for (const auto& row : unread) {
        prompter.expected = {headline + row.reason};
        EXPECT_NE(RunSendWizard(row.args, prompter, runner), 0) << row.reason;
    }

    // A language override of 0 ends the program without a word.
    platform::RegistryKey key;
    // The override key is created under LocalMachine. Its unnamed default value is set to "0".
    ASSERT_EQ(platform::RegistryKey::create(platform::Hive::LocalMachine, CSDLocale::kOverrideKey, key),
              platform::RegStatus::Ok);
    ASSERT_EQ(key.set("", platform::RegValue::string("0")), platform::RegStatus::Ok);
    // With that override the start fails with no prompt: prompter.expected is not set, and it
    // still holds the last row's message.
    EXPECT_NE(RunSendWizard({work}, prompter, runner), 0);
    EXPECT_TRUE(platform::pathExists(work));
    // Still 0 after every refused start in this test, so none of them reached the sheet.
    EXPECT_EQ(runner.runs, 0);
}

// A host endpoint created first, and kept alive for the whole test, makes the wizard's own
// creation of one fail. The test expects the wizard to run anyway, without an endpoint.
TEST_F(WizardStart, ASecondWizardRunsWithoutTheHostEndpoint)
{
    const auto first = platform::Endpoint::create(kHostClassName, kHostTitle);
    ASSERT_TRUE(first);
    ScriptedPrompter prompter;
    CancellingRunner runner(prompter);
    // The start still succeeds and returns 0, while the runner records that it was handed a null
    // host.
    EXPECT_EQ(RunSendWizard({work}, prompter, runner), 0);
    EXPECT_EQ(runner.runs, 1);
    EXPECT_FALSE(runner.hadHost);
}

// The wizard's sheet while it is on the screen; null before and after.
CPSMainui* ShownSheet()
{
    // Only a visible CPSMainui counts. Returns null while the sheet is being built and after it is
    // closed or hidden.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<CPSMainui*>(widget); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

// Sets an environment variable for the object's lifetime.
struct ScopedVariable {
    // The variable's earlier value is saved before it is replaced; setenv with 1 overwrites an
    // existing value.
    ScopedVariable(const char* name, const std::string& value) : m_Name(name)
    {
        if (const char* old = std::getenv(name))
            m_Old = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the saved value, or unsets the variable if it was unset before. m_Name must
    // outlive the object; string literals are passed here.
    ~ScopedVariable()
    {
        if (m_Old)
            ::setenv(m_Name, m_Old->c_str(), 1);
        else
            ::unsetenv(m_Name);
    }
    const char* m_Name;
    // An empty optional means the variable was unset. A set but empty value is kept as an empty
    // string, so the two cases are restored differently.
    std::optional<std::string> m_Old;
};

// The program's own runner, which keeps the sheet's logic for a look.
struct WatchedRunner : CQtSheetRunner {
    using CQtSheetRunner::CQtSheetRunner;
    // Stores the sheet logic, then hands over to the program's own runner, so the real sheet and
    // its event loop run.
    int Run(CPSMainuiLogic& sheet, platform::Endpoint* host) override
    {
        // The pointer is the RunSendWizard sheet logic. Tests read it only from watch callbacks
        // that fire while that sheet is running.
        logic = &sheet;
        return CQtSheetRunner::Run(sheet, host);
    }
    CPSMainuiLogic* logic = nullptr;
};

// When the real sheet was first seen on the screen, first seen with its pages at work, and what
// the pages looked like then; check runs on every look while the sheet is shown.
struct SheetWatch {
    // Ticks every 20 ms from construction. Its clock starts before RunSendWizard is called, so
    // shownAt and workingAt include the start-up before the sheet.
    explicit SheetWatch(std::function<void(CPSMainui&, qint64)> check) : m_Check(std::move(check))
    {
        m_Clock.start();
        // Ticks only fire from an event loop. Here that is the loop the runner runs for the sheet,
        // so every look happens while RunSendWizard is running.
        m_Timer.callOnTimeout([this] {
            CPSMainui* sheet = ShownSheet();
            if (!sheet)
                return;
            const qint64 now = m_Clock.elapsed();
            // The destination page is disabled while the printer's facts are awaited. Its first
            // enabled tick is taken as the moment the pages work.
            const bool working = sheet->page(IDD_SELECT_DESTINATION)->isEnabled();
            // The first tick that finds the sheet records once whether the sheet opened in the
            // waiting state: page and Next disabled, Cancel enabled, wait cursor on the sheet and
            // the page, arrow cursor on Cancel.
            if (shownAt < 0) {
                shownAt = now;
                // The wait shows as the wait cursor over the page, not over Cancel: the sheet's,
                // since a disabled page shows the cursor of its first enabled parent.
                waitedAtFirst = !working && !sheet->button(QWizard::NextButton)->isEnabled()
                                && sheet->button(QWizard::CancelButton)->isEnabled()
                                && sheet->cursor().shape() == Qt::WaitCursor
                                && sheet->page(IDD_SELECT_DESTINATION)->cursor().shape() == Qt::WaitCursor
                                && sheet->button(QWizard::CancelButton)->cursor().shape() == Qt::ArrowCursor;
            }
            // Recorded once, on the first tick with the page enabled. Next must be enabled and the
            // wait cursor gone at that same moment.
            if (working && workingAt < 0) {
                workingAt = now;
                nextAtWork = sheet->button(QWizard::NextButton)->isEnabled()
                             && sheet->page(IDD_SELECT_DESTINATION)->cursor().shape() == Qt::ArrowCursor;
            }
            m_Check(*sheet, now);
        });
        // Every SheetWatch alive at the same time looks at whatever sheet is shown, so a test
        // stops a watch's timer before starting another run.
        m_Timer.start(20);
    }
    QElapsedTimer m_Clock;
    QTimer m_Timer;
    std::function<void(CPSMainui&, qint64)> m_Check;
    // -1 means never seen. A cancelled run leaves workingAt at -1 because the pages never became
    // enabled.
    qint64 shownAt = -1, workingAt = -1;
    bool waitedAtFirst = false, nextAtWork = false;
};

// A print server that takes the connection and never answers keeps the pages waiting, not the
// sheet: it is on the screen at once with Cancel at work. Each question still ends at the
// spooler's limit: the user-defined printer's with the box, then the command line printer's
// facts, as for a printer the print system does not know; then the pages work. Cancel, pressed
// while the print server is asked, closes the sheet at once.
TEST_F(WizardStart, TheSheetShowsAtOnceWhileThePrintServerIsSilent)
{
    using namespace std::chrono;
    // A loopback listener, backlog 16, that takes connections and never answers. The system picks
    // its port and returns it in port.
    int port = 0;
    const int listener = qelta::test::listenOnLoopback(16, port);
    ASSERT_GE(listener, 0);
    // The CUPS client of this process is pointed at the silent listener, so every question to the
    // print server hangs until the spooler's limit.
    const ScopedVariable server("CUPS_SERVER", "127.0.0.1:" + std::to_string(port));
    // Each question to the print server gives up after 1500 ms. Two questions in a row therefore
    // take at least 3000 ms.
    constexpr milliseconds kLimit{1500};
    platform::setSpooler(platform::makeCupsSpooler(kLimit));
    // With the user-defined printer switched on and named "Office", the first question concerns
    // that printer, and its failure produces the expected message.
    const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    user.WriteDword(kProductSubkey, kUseUserDefinedPrinterValue, 1);
    user.WriteString(kProductSubkey, kUserDefinedPrinterValue, "Office");

    ScriptedPrompter prompter;
    // The only message the run may show. The first watch reads the moment the list becomes empty
    // as the moment the user was told.
    prompter.expected = {
        "Your defined network printer driver cannot be used now.\nInstead, local printer driver is used."};
    qint64 toldAt = -1;
    int modelType = -1;
    std::string printer;
    WatchedRunner runner(prompter);
    // Takes the model type and the printer from the logic at the first tick that finds the pages
    // working, then closes the sheet without the quit question.
    SheetWatch watch([&](CPSMainui& sheet, qint64 now) {
        if (toldAt < 0 && prompter.expected.empty())
            toldAt = now;
        if (sheet.page(IDD_SELECT_DESTINATION)->isEnabled()) {
            modelType = runner.logic->m_nModelType;
            printer = runner.logic->m_strPrinter;
            sheet.QDialog::reject();
        }
    });
    // "-P" names the command line printer, which the print server cannot describe either.
    EXPECT_EQ(RunSendWizard({"-PFront Desk", work}, prompter, runner), 0);
    EXPECT_GE(watch.shownAt, 0);
    // Although each question takes 1500 ms, the sheet must be on screen within 1000 ms of the
    // watch's start.
    EXPECT_LT(watch.shownAt, 1000) << "the sheet waits for nobody";
    EXPECT_TRUE(watch.waitedAtFirst) << "the pages wait, Cancel works";
    // The message came no earlier than 1500 ms, so the user-defined printer's question ran its
    // full limit before it.
    EXPECT_GE(toldAt, kLimit.count()) << "the user-defined printer's question ran to its limit";
    // Two limits back to back: 2 × 1500 − 100 = 2900 ms at the least, the 100 ms being a margin on
    // the watch's clock.
    EXPECT_GE(watch.workingAt, 2 * kLimit.count() - 100) << "then the command line printer's, to its own limit";
    EXPECT_TRUE(watch.nextAtWork);
    // Model 0 and the command line name as the printer: the facts the sheet falls back to for a
    // printer the print system does not know.
    EXPECT_EQ(modelType, 0);
    EXPECT_EQ(printer, "Front Desk");

    // The first watch is stopped so that its check cannot reject the second sheet.
    watch.m_Timer.stop();
    // With the user-defined printer off, only the command line printer's question runs, and the
    // network printer message is no longer expected.
    user.WriteDword(kProductSubkey, kUseUserDefinedPrinterValue, 0);
    // The first run's close removed the work file, so a new one is written for the second run.
    imaging_test::writeBilevel(work, {imaging_test::Bits::pattern(1728, 100)}, {COMPRESSION_CCITTFAX4, 200, 100});
    // Cancel asks this question; IDYES lets the sheet close.
    prompter.expected = {"Quit or not?"};
    prompter.answers = {IDYES};
    qint64 cancelledAt = -1;
    bool closedAtOnce = false;
    // On the first tick the sheet is seen, Cancel is clicked and the sheet's visibility is read
    // within the same tick.
    SheetWatch cancel([&](CPSMainui& sheet, qint64 now) {
        if (cancelledAt < 0) {
            cancelledAt = now;
            sheet.button(QWizard::CancelButton)->click();
            // The sheet must already be gone right after the click, without waiting for the print
            // server's answer.
            closedAtOnce = !sheet.isVisible();
        }
    });
    EXPECT_EQ(RunSendWizard({"-PFront Desk", work}, prompter, runner), 0);
    EXPECT_GE(cancelledAt, 0);
    EXPECT_LT(cancelledAt, 1000);
    // Still -1: the pages never became enabled, so Cancel came while the question was still
    // pending.
    EXPECT_EQ(cancel.workingAt, -1) << "cancelled while the print server was asked";
    EXPECT_TRUE(closedAtOnce) << "Cancel closes the sheet at once";
    // Cancelling before any job was built still removes the work file, as closing did in the first
    // test.
    EXPECT_FALSE(platform::pathExists(work));
    ::close(listener);
}

// A print server that stops (SIGSTOP) before the wizard starts and goes on a moment later: the
// sheet is there at once, and the printer's facts that come late are the job's.
TEST_F(WizardStart, ALateAnswerOfThePrintServerIsTakenOnceItComes)
{
    // A CUPS server of the test's own. When it cannot start, the test is skipped or failed by the
    // helper, with the reason.
    qelta::test::CPrivateCupsServer server;
    std::string why;
    if (!server.Start(why))
        return qelta::test::SkipOrFailWithoutCups(why);
    // The process is pointed at the private server. The fixture's recording spooler is then
    // cleared, and the printer's facts are expected from that server.
    server.UseInThisProcess();
    platform::setSpooler(nullptr);
    // The server is paused before the wizard starts, so questions to it connect but get no answer
    // until it resumes.
    ASSERT_EQ(::kill(server.Pid(), SIGSTOP), 0);
    // Resumes the server when the test leaves this scope, even after a failed assertion. A second
    // SIGCONT to a running process does nothing.
    struct Continue {
        int pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } going{server.Pid()};

    ScriptedPrompter prompter;
    qint64 continuedAt = -1;
    std::string printer, port;
    WatchedRunner runner(prompter);
    // The lambda is built before the watch exists, so it reaches the watch through this pointer.
    // The pointer is set right after construction, before any tick can run.
    SheetWatch* seen = nullptr;
    SheetWatch watch([&](CPSMainui& sheet, qint64 now) {
        // Resumes the server 1500 ms after the sheet was first seen, and only once.
        if (continuedAt < 0 && now >= seen->shownAt + 1500) {
            continuedAt = now;
            ::kill(server.Pid(), SIGCONT);
        }
        // On the first working tick, the printer and port are taken from the logic and the sheet
        // is closed without asking.
        if (sheet.page(IDD_SELECT_DESTINATION)->isEnabled()) {
            printer = runner.logic->m_strPrinter;
            port = runner.logic->m_strPortName;
            sheet.QDialog::reject();
        }
    });
    seen = &watch;
    EXPECT_EQ(RunSendWizard({"-P" + server.Queue(), work}, prompter, runner), 0);
    EXPECT_GE(watch.shownAt, 0);
    EXPECT_LT(watch.shownAt, 1000);
    EXPECT_TRUE(watch.waitedAtFirst);
    // The pages became enabled only after the server was resumed, so they waited for the answer
    // rather than giving up on it.
    EXPECT_GT(watch.workingAt, continuedAt) << "the pages waited for the answer";
    EXPECT_EQ(printer, server.Queue());
    // A non-empty port shows the queue's facts arrived after the pause and were taken into the
    // job.
    EXPECT_FALSE(port.empty()) << "the queue's device, as the server told it late";
}

// For each LANG listed, the wizard must start with its English texts and close normally.
TEST_F(WizardStart, AUserLanguageWithoutTextsStartsInEnglish)
{
    // LANG decides only when LC_ALL and LC_MESSAGES are unset; all three are restored afterwards.
    struct Environment {
        // The saved values of the three variables. std::nullopt marks one that was unset, so the
        // destructor unsets it again.
        std::vector<std::pair<const char*, std::optional<std::string>>> saved;
        Environment()
        {
            // All three are cleared so that LANG alone decides the language in each pass of the
            // loop.
            for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
                const char* value = std::getenv(name);
                saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
                ::unsetenv(name);
            }
        }
        ~Environment()
        {
            for (const auto& [name, value] : saved) {
                if (value)
                    ::setenv(name, value->c_str(), 1);
                else
                    ::unsetenv(name);
            }
        }
    } environment;
    // Each pass needs a fresh prompter, runner and work file: a clean close removes the work file.
    for (const char* lang : {"hi_IN.UTF-8", "ga_IE.UTF-8"}) {
        SCOPED_TRACE(lang);
        ::setenv("LANG", lang, 1);
        imaging_test::writeBilevel(work, {imaging_test::Bits::pattern(1728, 100)}, {COMPRESSION_CCITTFAX4, 200, 100});
        ScriptedPrompter prompter;
        CancellingRunner runner(prompter);
        EXPECT_EQ(RunSendWizard({work}, prompter, runner), 0);
        EXPECT_EQ(runner.runs, 1);
        EXPECT_FALSE(platform::pathExists(work));
        ASSERT_FALSE(runner.titles.empty());
        // The first page's title must be the English "Select Destination".
        EXPECT_EQ(runner.titles.front(), "id107 Select Destination");
    }
}

// Processes events until done() holds or two seconds passed.
template <typename Done>
bool WaitFor(Done done)
{
    // The clock starts on entry; after 2000 ms the loop stops even if done() never holds.
    QElapsedTimer timer;
    timer.start();
    // Each pass processes events for at most 20 ms, so posts and timers queued for the sheet are
    // handled while waiting.
    while (!done() && timer.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // done() is read once more, so a condition that turns true during the last pass still counts.
    return done();
}

// Each triple is a message, its wParam and its lParam. They are narrowed to uint32, uint32 and
// int32 for postMessage.
int PostFromAnotherProcess(std::vector<std::array<int64_t, 3>> posts)
{
    // The posts are sent from a child process. The test expects 0 from this call when all posts
    // were sent and 1 when any step failed.
    return qelta::test::runInChild([&] {
        // The endpoint is looked up by the same class name and title the wizard's host uses. When
        // no endpoint is found, the child returns 1 before posting anything.
        const platform::EndpointHandle handle = platform::findEndpoint(kHostClassName, kHostTitle);
        for (const auto& [message, wParam, lParam] : posts)
            if (!handle || !platform::postMessage(handle, static_cast<uint32_t>(message), static_cast<uint32_t>(wParam),
                                                  static_cast<int32_t>(lParam)))
                return 1;
        return 0;
    });
}

// The cover page keeps the last counted notice's wParam, and the relist flag on the logic shows
// whether a list refresh is still pending.
TEST_F(WizardStart, OnlyCoverSheetNoticesOneToThreeReachTheCoverPage)
{
    qelta::test::ScopedStateRoot state;
    CPSMainuiLogic logic;
    ScriptedPrompter prompter;
    CPSMainui wizard(logic, prompter);
    const auto host = platform::Endpoint::create(kHostClassName, kHostTitle);
    ASSERT_TRUE(host);
    // The host window is attached to the endpoint so that posts from the child process reach the
    // wizard. It is not deleted in the test.
    new CWizardHostWnd(*host, wizard);
    wizard.show();
    LeaveDestinationPage(wizard);
    ASSERT_EQ(wizard.currentId(), IDD_SELECT_COVER);
    CWizardPage* cover = wizard.PageOf(IDD_SELECT_COVER);

    // Ignored: wParam 0 and 4, another lParam, another message; then one that counts, as a marker.
    ASSERT_EQ(PostFromAnotherProcess({{1124, 0, 1815}, {1124, 4, 1815}, {1124, 2, 1816}, {1125, 2, 1815}, {1124, 3, 1815}}), 0);
    // Waits until some notice has been counted; the only one meant to count in this batch carries
    // wParam 3.
    ASSERT_TRUE(WaitFor([&] { return cover->LastCoverNotice() != 0; }));
    EXPECT_EQ(cover->LastCoverNotice(), 3u);
    // The cover page handled the notice while it was current, so the pending-relist flag was left
    // cleared.
    EXPECT_FALSE(logic.GetRelistFlag()) << "the cover page relisted at once";
    // Each counted value is checked on its own: the flag is set by hand first, and the cover page
    // must clear it again.
    for (uint32_t w : {1u, 2u}) {
        logic.SetRelistFlag(true);
        ASSERT_EQ(PostFromAnotherProcess({{1124, w, 1815}}), 0);
        // Waits until the cover page has recorded this very wParam, not just any notice.
        ASSERT_TRUE(WaitFor([&] { return cover->LastCoverNotice() == w; }));
        EXPECT_FALSE(logic.GetRelistFlag());
    }
    // On another page the flag is set, but the cover page hears nothing.
    wizard.next();
    // Cleared so the wait below can see the notice set it again while the cover page is not
    // current.
    logic.SetRelistFlag(false);
    ASSERT_EQ(PostFromAnotherProcess({{1124, 1, 1815}}), 0);
    // Off the cover page, the notice only sets the flag for a later refresh. The cover page's last
    // notice stays at 2, from the loop above.
    ASSERT_TRUE(WaitFor([&] { return logic.GetRelistFlag(); }));
    EXPECT_EQ(cover->LastCoverNotice(), 2u);
}

// Back counts as an activation. The destination page counts 2, once on show and once on Back, and
// the cover page counts 1.
TEST_F(WizardStart, PagesAreActivatedOnBackToo)
{
    CPSMainuiLogic logic;
    ScriptedPrompter prompter;
    CPSMainui wizard(logic, prompter);
    wizard.show();
    LeaveDestinationPage(wizard);
    wizard.back();
    EXPECT_EQ(wizard.PageOf(IDD_SELECT_DESTINATION)->Activations(), 2);
    EXPECT_EQ(wizard.PageOf(IDD_SELECT_COVER)->Activations(), 1);
}

// The third constructor argument opens help addresses. It records each address and returns
// desktopOpens, so the test controls whether the desktop accepts the file.
TEST_F(WizardStart, F1OpensThePageHelpOrWarns)
{
    CPSMainuiLogic logic;
    ScriptedPrompter prompter;
    std::vector<std::string> opened;
    bool desktopOpens = true;
    // The wizard is expected to call this opener only once it has found a help file. A missing
    // file is reported without any call.
    CPSMainui wizard(logic, prompter, [&](const std::string& address) {
        opened.push_back(address);
        return desktopOpens;
    });
    wizard.show();
    LeaveDestinationPage(wizard);
    // The page shipped beside the program, at the page's topic.
    QTest::keyClick(&wizard, Qt::Key_F1);
    // With no install folder set, help is looked for beside the program, and the anchor names the
    // current page's topic: the cover page here.
    const std::string shipped = platform::dataFolder() + "/Sendwizard2.html";
    // LeaveDestinationPage left the cover page current, whose topic is 131202.
    EXPECT_EQ(opened, std::vector<std::string>{shipped + "#131202"});

    // An install folder named in the settings is where the help is looked for; without it, a warning.
    const std::string install = root.path() + "/install";
    // Once "TQL Directory" names a folder, the help is looked for only there. The folder does not
    // exist yet, so a warning is expected.
    CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).WriteString(kProductSubkey, "TQL Directory", install);
    prompter.expected = {"The help file cannot be opened. Please re install Qelta Driver."};
    // No call to the opener this time; the count stays 1.
    QTest::keyClick(&wizard, Qt::Key_F1);
    EXPECT_EQ(opened.size(), 1u);
    // Any content will do; only the file's presence in the install folder matters for the lookup.
    qelta::test::writeTextFile(install + "/Sendwizard2.html", "<html></html>");
    QTest::keyClick(&wizard, Qt::Key_F1);
    // The install folder's copy is used, with the same topic anchor as before.
    EXPECT_EQ(opened.back(), install + "/Sendwizard2.html#131202");

    // The file is there but no program of the desktop opens it: that is said, not a missing file.
    desktopOpens = false;
    // The warning now names the file and the desktop's refusal, not a missing file.
    prompter.expected = {"The help file " + install + "/Sendwizard2.html cannot be opened: the desktop has no program "
                         "for it."};
    QTest::keyClick(&wizard, Qt::Key_F1);
    // The opener was called: 3 calls in all, counting the failed one.
    EXPECT_EQ(opened.size(), 3u);
}

// HelpTopicFor(0) is the fallback topic. Every page shown must have a topic that differs from it,
// and each topic's anchor must exist in the help file shipped beside the program.
TEST_F(WizardStart, EveryPageOfTheSheetHasItsSectionInTheShippedHelp)
{
    CPSMainuiLogic logic;
    ScriptedPrompter prompter;
    CPSMainui wizard(logic, prompter);
    const QList<int> pages = wizard.pageIds();
    ASSERT_FALSE(pages.isEmpty());
    // The fallback topic itself is checked too, so the shipped file must carry its anchor as well.
    std::vector<uint32_t> topics{HelpTopicFor(0)};
    for (const int page : pages) {
        if (page == IDD_READY_TO_SEND)
            continue; // never shown: the Preview's Finish sends
        // A page's topic is looked up as 0x20000 plus its page id.
        const uint32_t topic = HelpTopicFor(0x20000u + static_cast<uint32_t>(page));
        EXPECT_NE(topic, HelpTopicFor(0)) << "page " << page << " has no help topic of its own";
        topics.push_back(topic);
    }
    for (const uint32_t topic : topics) {
        const std::string address = HelpAddress(ProgramHelpFolder(), kWizardHelpFile, topic);
        ASSERT_FALSE(address.empty()) << "no help file beside the program";
        // missingHelpAnchor returns an empty string when the address's anchor is found in the
        // file.
        EXPECT_EQ(qelta::test::missingHelpAnchor(address), "");
    }
}

// Every string and picture id the wizard loads must resolve in the shipped language and resource
// modules. An empty string or a null picture fails the test for that id.
TEST(WizardTexts, EveryTextAndPictureTheWizardUsesIsThere)
{
    // The ids are listed in no particular order; each one only has to give a non-empty string.
    for (uint32_t id : {101u, 128u, 301u, 302u, 401u, 402u, 501u, 502u, 601u, 602u, 623u, 700u, 2003u, 2004u, 3000u,
                        3115u, 3200u, 310u, 311u, 403u, 500u, 510u, 511u, 701u, 702u, 706u, 712u, 713u, 714u, 721u,
                        722u, 750u, 2000u, 2002u, 2005u, 610u, 611u, 612u, 613u, 614u, 615u, 620u, 621u, 622u, 624u,
                        2001u, 2006u, 2007u, 2008u, 2009u, 2100u, 2101u, 3001u, 3002u})
        EXPECT_FALSE(WizardString(id).empty()) << id;
    // Every labelled control of the three pages.
    for (int id : {1034, 1025, 1028, 1029, 1026, 1031, 1036, 1032})
        EXPECT_FALSE(ControlText(IDD_SELECT_COVER, id).empty()) << id;
    // Controls of the preview page.
    for (int id : {1043, 1045, 1046, 1047, 1048, 1051, 1052})
        EXPECT_FALSE(ControlText(IDD_PREVIEW, id).empty()) << id;
    // The Ready To Send page's controls still have texts, although the page itself is not shown.
    for (int id : {1023, 1024, 1064, 1065, 1066, 1070, 1095, 1072})
        EXPECT_FALSE(ControlText(IDD_READY_TO_SEND, id).empty()) << id;
    // Controls of the Set Job Parameter page. The list repeats 1072 and 1070, which the Ready To
    // Send list also checks.
    for (int id : {1072, 1078, 1070, 1104, 1103, 1105, 1106, 1069, 1071, 1073, 1074, 1084, 1083, 1082, 1091, 1087, 1086,
                   1090})
        EXPECT_FALSE(ControlText(IDD_SET_PARAMS, id).empty()) << id;
    // A printf-style format: page 2 of 15 becomes " P.002/015".
    EXPECT_EQ(WizardString(IDS_PAGENO), " P.%03d/%03d");
    // Bitmaps that are only checked for being present.
    for (uint32_t id : {130u, 131u, 149u, 151u, 153u, 154u, 155u})
        EXPECT_FALSE(LoadResourcePicture(QELTA_RESOURCE_BITMAP, id).isNull()) << id;
    // The main window's icon.
    EXPECT_FALSE(LoadResourcePicture(QELTA_RESOURCE_ICON, IDI_MAINFRAME).isNull());
    // The destination list's icons, the folder icons and the header tag buttons: drawn on a
    // transparent ground, so the corners show the list or button behind them.
    struct Picture {
        uint32_t nKind, nId;
        int nWidth;
    };
    // Each entry gives a picture's kind and id, and its width in pixels; every one is 16 pixels
    // high.
    const Picture pictures[] = {
        {QELTA_RESOURCE_ICON, 135, 16}, {QELTA_RESOURCE_ICON, 136, 16}, {QELTA_RESOURCE_ICON, 137, 16},
        {QELTA_RESOURCE_ICON, 138, 16}, {QELTA_RESOURCE_ICON, 131, 16}, {QELTA_RESOURCE_ICON, 134, 16},
        {QELTA_RESOURCE_ICON, 139, 16}, {QELTA_RESOURCE_BITMAP, 141, 24}, {QELTA_RESOURCE_BITMAP, 142, 24},
        {QELTA_RESOURCE_BITMAP, 143, 24}, {QELTA_RESOURCE_BITMAP, 144, 24},
    };
    for (const Picture& picture : pictures) {
        // Converted to a QImage so that single pixels and their alpha can be read.
        const QImage image = LoadResourcePicture(picture.nKind, picture.nId).toImage();
        ASSERT_FALSE(image.isNull()) << picture.nId;
        EXPECT_EQ(image.size(), QSize(picture.nWidth, 16)) << picture.nId;
        // The bottom-left and top-right corners must be fully transparent.
        EXPECT_EQ(image.pixelColor(0, 15).alpha(), 0) << picture.nId;
        EXPECT_EQ(image.pixelColor(image.width() - 1, 0).alpha(), 0) << picture.nId;
        // Some pixel inside must be opaque: for a 16-pixel picture it is (8, 11), for a 24-pixel
        // one (12, 11).
        EXPECT_EQ(image.pixelColor(image.width() / 2, 11).alpha(), 255) << picture.nId;
    }
}

} // namespace


namespace {

// Reads page two of a two-page TIFF into the display, checks each zoom mode's factor, the true
// proportions of a fax page with unequal resolutions, and the refusal of a page that does not
// exist.
TEST(PageDisplay, LoadsAPageAndZoomsByMode)
{
    qelta::test::ScopedStateRoot root;
    // The loader and display are used only between BindImageKit and UnbindImageKit; the unbind is
    // the test's last step.
    BindImageKit();
    const std::string file = root.path() + "/pages.tif";
    // Page 0 is 40 by 20 and blank; page 1 is the 200 by 400 pattern, so the size below shows
    // which page was read.
    imaging_test::writeBilevel(file, {imaging_test::Bits(40, 20), imaging_test::Bits::pattern(200, 400)},
                               {COMPRESSION_CCITTFAX4, 200, 200});
    CIkFile loader;
    loader.SetFileName(file);
    loader.SetPageIndex(1);
    // Action 3 is refused. Only kFileActionRead reads the page.
    EXPECT_FALSE(loader.FileAction(3));
    ASSERT_TRUE(loader.FileAction(kFileActionRead));
    CIkDisp display;
    display.setFrameShape(QFrame::NoFrame);
    // A 100 by 100 view with no frame, so the view's size is the viewport's and the zoom values
    // below are exact.
    display.resize(100, 100);
    display.show();
    // The display takes the image the loader read; the index set earlier selected page 1.
    display.SetImageHandle(loader.GetImageHandle());
    // The zero-based index 1 gave the second page, the 200 by 400 pattern.
    ASSERT_EQ(display.Image().size(), QSize(200, 400));
    // Index 1 of the page's color table is the black of the pattern's frame.
    EXPECT_EQ(display.Image().pixelIndex(0, 0), 1); // the pattern's frame is black
    // Whole page fits both sides: min(100 / 200, 100 / 400) = 0.25.
    ASSERT_TRUE(display.DisplayAction(kDisplayWholePage));
    EXPECT_DOUBLE_EQ(display.GetZoom(), 0.25);
    // Filling the view: the width, less the scroll bar that the height then needs.
    ASSERT_TRUE(display.DisplayAction(kDisplayFillArea));
    // The scroll bar's width depends on the style. With a 16-pixel bar, the fill-area zoom is (100
    // − 16) / 200 = 0.42.
    const int bar = display.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &display);
    EXPECT_DOUBLE_EQ(display.GetZoom(), (100.0 - bar) / 200);
    // At that zoom the page is exactly as wide as the view less the bar, so there is nothing to
    // scroll sideways.
    EXPECT_EQ(display.horizontalScrollBar()->maximum(), 0);
    // The page is 400 × 0.42 = 168 pixels high in a 100-pixel view, so it scrolls vertically.
    EXPECT_GT(display.verticalScrollBar()->maximum(), 0);
    // Fill-area mode refits on resize: (300 − bar) / 200, 1.42 with a 16-pixel bar.
    display.resize(300, 100); // a fitting mode fits again
    EXPECT_DOUBLE_EQ(display.GetZoom(), (300.0 - bar) / 200);
    display.resize(100, 100);
    // A set zoom takes effect only through kDisplayZoomFactor; the mode keeps the factor as given.
    display.SetZoom(1.5);
    ASSERT_TRUE(display.DisplayAction(kDisplayZoomFactor));
    EXPECT_DOUBLE_EQ(display.GetZoom(), 1.5);
    // Action 4 is refused.
    EXPECT_FALSE(display.DisplayAction(4));
    // A fax page of 204 x 98 dpi stands in its true proportions: its half-inch square is square.
    const std::string fine = root.path() + "/fine.tif";
    // The page is 408 by 196 pixels at 204 by 98 dpi, two inches each way. The dark block covers x
    // 102 to 203 and y 49 to 97: half an inch on each side.
    imaging_test::Bits square(408, 196);
    for (uint32_t y = 49; y < 98; ++y)
        for (uint32_t x = 102; x < 204; ++x)
            square.set(x, y);
    // Written at 204 by 98 dpi, so each pixel is about twice as tall as it is wide.
    imaging_test::writeBilevel(fine, {square}, {COMPRESSION_CCITTFAX4, 204, 98});
    CIkFile fineLoader;
    fineLoader.SetFileName(fine);
    ASSERT_TRUE(fineLoader.FileAction(kFileActionRead));
    display.resize(300, 300);
    display.SetImageHandle(fineLoader.GetImageHandle());
    EXPECT_EQ(display.Image().size(), QSize(408, 196)) << "the pixels stay as they are";
    // The height is scaled by 204 / 98: 196 × 204 / 98 = 408, so the shown page is square.
    EXPECT_EQ(display.ShownSize(), QSize(408, 408));
    ASSERT_TRUE(display.DisplayAction(kDisplayWholePage));
    // Whole page in a 300 by 300 view: 300 / 408, about 0.735.
    EXPECT_DOUBLE_EQ(display.GetZoom(), 300.0 / 408);
    // The union of all pixels darker than mid grey; it holds only the block's pixels.
    QRect dark;
    const QImage shown = display.viewport()->grab().toImage();
    // The viewport is captured as drawn, so the check covers the shown proportions, not the stored
    // pixels.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (qGray(shown.pixel(x, y)) < 128)
                dark |= QRect(x, y, 1, 1);
    // Square on screen: the block is 102 pixels wide and 49 tall in the file, but equal within one
    // pixel when shown.
    EXPECT_NEAR(dark.width(), dark.height(), 1) << dark.width() << " x " << dark.height();
    // 102 × 300 / 408 = 75 pixels.
    EXPECT_NEAR(dark.width(), 75, 1);
    // Handle 0 clears the display's image.
    display.SetImageHandle(0);
    EXPECT_TRUE(display.Image().isNull());
    // Index 2 does not exist in a two-page file, so the read fails.
    loader.SetPageIndex(2);
    EXPECT_FALSE(loader.FileAction(kFileActionRead));
    UnbindImageKit();
}

} // namespace

// ---- the cover, preview and ready pages offscreen ----

#include "platform/known_folders.h"
#include "sendwizard/app/pages.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>

namespace {

using wizard_test::RecordingProgress;

// Drives the real sheet through a job: one typed number, the destination page skipping to the
// preview, then Finish (once the image is made, or at once when hurry is set).
class SendingRunner : public ISheetRunner {
public:
    // check runs on the preview just before Finish. first runs on the first page, right after the
    // sheet is shown. hurry skips the wait for the image.
    SendingRunner(IPrompter& prompter, std::function<void(CPSMainui&)> check, bool hurry = false,
                  std::function<void(CPSMainui&)> first = {})
        : m_Prompter(prompter), m_Check(check), m_bHurry(hurry), m_First(std::move(first))
    {
    }
    // Sets up model 0, the "Fax" printer, one fax destination and the skip flag, so that Next
    // leads from the first page straight to the preview. Finish then ends the job.
    int Run(CPSMainuiLogic& sheet, platform::Endpoint*) override
    {
        // These fields are set before the sheet is built, so its pages start from them.
        sheet.m_nModelType = 0;
        sheet.m_strPrinter = "Fax"; // the device list names no printer here
        sheet.AddDestination({"0123 456", "", kDestinationFax, 0, "", "", 0});
        // With skip set, Next on the destination page goes straight to the preview, which the loop
        // below relies on.
        sheet.m_bSkip = 1;
        // Progress is recorded instead of shown, so the image and the send run without a modal
        // progress dialog.
        RecordingProgress progress;
        CPSMainui wizard(sheet, m_Prompter, {}, nullptr, &progress);
        wizard.show();
        if (m_First)
            m_First(wizard);
        // Stops on the preview; without the skip flag, the loop would walk every page in between.
        while (wizard.currentId() != IDD_PREVIEW)
            wizard.next();
        if (!m_bHurry) {
            // m_bChanged falls to 0 once the preview has made the image. With hurry set there is
            // no wait, and Finish must make the image itself.
            EXPECT_TRUE(WaitFor([&] { return sheet.m_bChanged == 0; })) << "the image is made once the page shows";
        }
        // The test's checks run on the preview with the image in place, unless hurry is set.
        m_Check(wizard);
        // Finish sends the job and closes the sheet; its result is what the runner returns.
        wizard.button(QWizard::FinishButton)->click();
        EXPECT_FALSE(wizard.isVisible()) << "Finish closes the sheet";
        return wizard.result();
    }
    // A reference only; the prompter must outlive the runner.
    IPrompter& m_Prompter;
    std::function<void(CPSMainui&)> m_Check;
    bool m_bHurry;
    std::function<void(CPSMainui&)> m_First; ///< done on the first page
};

// Adds COM on the thread, the job tool servers, and a three-page fax TIFF that replaces the
// fixture's one-page file.
class WizardPages : public WizardStart {
protected:
    void SetUp() override
    {
        WizardStart::SetUp();
        // COM is initialised before the servers are registered, since the job is built through COM
        // objects.
        platform::com::initializeThread();
        ASSERT_NO_FATAL_FAILURE(wizard_test::RegisterJobServers());
        // Three pages, so the page box, the spin box and the page count have pages to move
        // through.
        jobtest::writeFaxTiff(work, 3, 400);
    }
    // The wizard's work folder, searched for any "FAX*" file left behind; each test expects none.
    std::vector<std::string> FaxFiles()
    {
        return platform::listFiles(*WorkFolder(), "FAX*");
    }
};

// A three-page job goes out as one completed document with one log entry, and both the page file
// and any work files are removed.
TEST_F(WizardPages, AThreePageJobGoesOutOnFinishAndLeavesNoFiles)
{
    ScriptedPrompter prompter;
    // The preview check tries the page spin box, going back and coming forward again, before the
    // runner presses Finish.
    SendingRunner runner(prompter, [](CPSMainui& wizard) {
        auto* preview = qobject_cast<CPPPreview*>(wizard.currentPage());
        ASSERT_TRUE(preview);
        // The image the preview made holds all three pages of the page file.
        EXPECT_EQ(preview->Logic().GetPageCount(), 3);
        auto* spin = preview->findChild<QSpinBox*>("id1041");
        // The spin box moves the preview's page; 3 is the last page.
        spin->setValue(3);
        EXPECT_EQ(preview->Logic().GetPageNumber(), 3);
        // 4 is past the last page, so the page number stays at 3.
        spin->setValue(4);
        EXPECT_EQ(preview->Logic().GetPageNumber(), 3) << "no page 4";
        // The page box shows "page / count", the number appearing once.
        EXPECT_EQ(preview->findChild<QLineEdit*>("id1044")->text(), "3 / 3") << "the page once, and the page count";
        EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isVisible());
        // Back with the skip flag set returns to the first page, and forward makes no new image.
        wizard.button(QWizard::BackButton)->click();
        // Back from the preview with the skip flag set returns to the first page, not to the page
        // before the preview.
        EXPECT_EQ(wizard.currentId(), IDD_SELECT_DESTINATION);
        while (wizard.currentId() != IDD_PREVIEW)
            wizard.next();
        // Lets any queued work on the preview run before the count is read.
        QCoreApplication::processEvents();
        // Still 3 pages, and the image was not made again when the preview came back.
        EXPECT_EQ(preview->Logic().GetPageCount(), 3);
    });
    // The runner's Finish result reaches the program's exit code as 0.
    EXPECT_EQ(RunSendWizard({work}, prompter, runner), 0);
    // One document for the job, marked ended, so it was fully handed to the spooler.
    const auto documents = spooler->documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0].ended);
    // The job tool's log server, created through COM, records each sent job.
    platform::com::Ptr<IQeltaLogTool> log;
    ASSERT_EQ(platform::com::createInstance(CLSID_QeltaLogTool, CLSCTX_INPROC_SERVER, log), S_OK);
    int32_t count = 0;
    ASSERT_EQ(log->GetLogCount(&count), S_OK);
    // One log entry for the one job.
    EXPECT_EQ(count, 1);
    // The page file is removed once the job has gone out.
    EXPECT_FALSE(platform::pathExists(work));
    // No work file of the job is left behind.
    EXPECT_EQ(FaxFiles(), std::vector<std::string>{});
}

// Enter in the page's boxes shows the page and sends nothing (only Finish sends), and a page turned
// to starts at its top whatever the previous one was scrolled to.
TEST_F(WizardPages, EnterOnThePreviewShowsThePageAndATurnedPageStartsAtItsTop)
{
    // The preview check scrolls page 2 to its bottom right, sends Enter to three of the preview's
    // controls, then turns pages by the spin box and by the page box.
    ScriptedPrompter prompter;
    SendingRunner runner(prompter, [](CPSMainui& wizard) {
        auto* preview = qobject_cast<CPPPreview*>(wizard.currentPage());
        ASSERT_TRUE(preview);
        auto* display = preview->findChild<CIkDisp*>("id1039");
        // Actual size makes the page larger than the view, so both scroll bars have room.
        preview->findChild<QRadioButton*>("id1048")->click(); // Actual Size: the page scrolls
        preview->findChild<QSpinBox*>("id1041")->setValue(2);
        QCoreApplication::processEvents();
        // Scrolled to the bottom-right corner, so page 3's top-left start below is a real change.
        display->verticalScrollBar()->setValue(display->verticalScrollBar()->maximum());
        display->horizontalScrollBar()->setValue(display->horizontalScrollBar()->maximum());
        // Confirms the scroll took effect before the Enter keys are sent.
        ASSERT_GT(display->ScrollPosition().y(), 0) << "the page is taller than the view";
        // The page box, another of the preview's controls, and the Actual Size button. Each gets a
        // typed "3", then both Return and the keypad Enter.
        for (const char* box : {"id1044", "id1050", "id1048"}) {
            auto* control = preview->findChild<QWidget*>(box);
            control->setFocus();
            QTest::keyClicks(control, "3");
            // Return and the keypad's Enter are different keys; both are tried on each control.
            QTest::keyClick(control, Qt::Key_Return);
            QTest::keyClick(control, Qt::Key_Enter);
            EXPECT_TRUE(wizard.isVisible()) << box << ": Enter sends nothing";
            EXPECT_EQ(wizard.currentId(), IDD_PREVIEW) << box;
        }
        // After the Enter keys the page is still 2.
        EXPECT_EQ(preview->Logic().GetPageNumber(), 2);
        // Turning by the spin box must reset the scroll position of the new page.
        preview->findChild<QSpinBox*>("id1041")->setValue(3);
        QCoreApplication::processEvents();
        EXPECT_EQ(preview->Logic().GetPageNumber(), 3);
        // Both scroll bars back at 0 on page 3.
        EXPECT_EQ(display->ScrollPosition(), QPoint(0, 0)) << "page 3 starts at its top";
        EXPECT_GT(display->verticalScrollBar()->maximum(), 0);

        // A page number typed in its box turns to that page with Enter or when the box is left;
        // no number, or one outside the pages, gets the page shown back.
        auto* number = preview->findChild<QLineEdit*>("id1044");
        // The page box accepts typing.
        EXPECT_FALSE(number->isReadOnly());
        // Each row types into the page box, then presses Return or moves the focus away. A refused
        // entry shows the page already shown: "9", "x" and "0" keep page 1, and "-3" keeps page 2.
        const struct {
            const char* typed;
            bool enter;
            int page;
        } typed[] = {{"1", true, 1}, {"9", true, 1}, {"x", true, 1}, {"0", true, 1},
                     {" 2 / 3", true, 2}, {"-3", true, 2}, {"3", false, 3}};
        // The rows build on each other: each refused entry expects the page the previous row left.
        for (const auto& t : typed) {
            SCOPED_TRACE(t.typed);
            number->setFocus();
            // Selecting the whole text first makes the typed text replace the page box's text, not
            // add to it.
            number->selectAll();
            // " 2 / 3" is accepted as page 2, so leading spaces and the shown "/ count" part are
            // both taken.
            QTest::keyClicks(number, t.typed);
            // The last row leaves the box by moving the focus to the Actual Size button instead of
            // pressing Enter.
            if (t.enter)
                QTest::keyClick(number, Qt::Key_Return);
            else
                preview->findChild<QWidget*>("id1048")->setFocus();
            // Leaving the box is handled from the event queue, so events are processed before the
            // page is read.
            QCoreApplication::processEvents();
            EXPECT_EQ(preview->Logic().GetPageNumber(), t.page);
            // After each entry the box again shows "page / 3", whatever was typed.
            EXPECT_EQ(number->text().toStdString(), std::to_string(t.page) + " / 3");
            EXPECT_TRUE(wizard.isVisible()) << "Enter sends nothing";
            EXPECT_EQ(wizard.currentId(), IDD_PREVIEW);
        }
    });
    // Finish is pressed by the runner after the checks, so the job still goes out.
    EXPECT_EQ(RunSendWizard({work}, prompter, runner), 0);
    // One document in all: none of the Enter keys sent the job.
    EXPECT_EQ(spooler->documents().size(), 1u) << "Finish alone sent the job, once";
}

// A number typed but not added is sent as a second destination of the same job, alongside the one
// already listed.
TEST_F(WizardPages, ANumberTypedButNotAddedGoesOutWithTheListedOne)
{
    ScriptedPrompter prompter;
    // The first-page step types "999" without pressing Add; the runner's Next loop follows at
    // once.
    SendingRunner runner(prompter, [](CPSMainui&) {}, false, [](CPSMainui& wizard) {
        QTest::keyClicks(wizard.findChild<QLineEdit*>("id1008"), "999"); // typed, and Next pressed at once
    });
    // One document, so both numbers went out in a single job.
    EXPECT_EQ(RunSendWizard({work}, prompter, runner), 0);
    const auto documents = spooler->documents();
    // The page streams are joined so the text search covers the whole job.
    ASSERT_EQ(documents.size(), 1u) << "one broadcast to both";
    std::string stream;
    for (const std::string& bytes : documents[0].pages)
        stream += bytes;
    // Each number appears followed by ';' in the stream.
    EXPECT_NE(stream.find("0123 456;"), std::string::npos);
    EXPECT_NE(stream.find("999;"), std::string::npos) << "the typed number is sent too";
    // The job's stream carries a count of 2, one for each destination.
    EXPECT_NE(stream.find("@PJL SET FAXMEMORYBOXCOUNT=2"), std::string::npos);
}

// With hurry set, Finish is pressed before the preview has made the image. Finish makes it and
// sends a document that carries it.
TEST_F(WizardPages, FinishBeforeTheImageIsMadeMakesItFirstAndSendsIt)
{
    ScriptedPrompter prompter;
    // Runs before the image exists, so the preview still counts 0 pages.
    SendingRunner runner(prompter, [](CPSMainui& wizard) {
        auto* preview = qobject_cast<CPPPreview*>(wizard.currentPage());
        ASSERT_TRUE(preview);
        EXPECT_EQ(preview->Logic().GetPageCount(), 0) << "no image yet";
    }, true);
    // The send still succeeds and returns 0.
    EXPECT_EQ(RunSendWizard({work}, prompter, runner), 0);
    const auto documents = spooler->documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0].ended);
    ASSERT_FALSE(documents[0].pages.empty());
    // A first page stream of more than 4096 bytes shows the image went out with the job.
    EXPECT_GT(documents[0].pages[0].size(), 4096u) << "the stream carries the image";
}

// When the spooler refuses to open the queue, the user is told why, the run returns 1, and the job
// log records the failure. The page file stays.
TEST_F(WizardPages, ARefusedJobSaysSoAndLogsTheFlush)
{
    // The second open fails, so the first open passes and the job starts as usual.
    spooler->failAt(platform::RecordingSpooler::Step::Open, 2); // the registration's check passes
    ScriptedPrompter prompter;
    // The reason appears both in the message and in the job log.
    const std::string reason =
        "the print queue \"Fax\" cannot be opened (no such queue, or the print server cannot be reached)";
    // The expectation is set on the preview, just before Finish, so no earlier message can meet
    // it.
    SendingRunner runner(prompter, [&](CPSMainui&) {
        prompter.expected = {"The FAX cannot be sent to this printer.\n" + reason};
    });
    // The run returns 1: the failure is reported as the program's result.
    EXPECT_EQ(RunSendWizard({work}, prompter, runner), 1) << "the failure is the program's result too";
    EXPECT_TRUE(spooler->documents().empty());
    // Built only to find the job folder, where the log files are.
    CPSMainuiLogic sheet;
    // Four lines, in order: the failed step, the destination not sent, the page file kept and the
    // reason. On failure the job data log is printed alongside.
    EXPECT_EQ(qelta::test::readTextFile(sheet.GetJobFolder() + kSendJobLog),
              "FAILED - SendJobData2\nNOT SENT - 0123 456\nKEPT - " + work + "\nREASON - " + reason + "\n")
        << qelta::test::readTextFile(sheet.GetJobFolder() + kSendJobDataLog);
    // Since the fax did not go out, its page file is kept.
    EXPECT_TRUE(platform::pathExists(work)) << "the fax did not go out: its pages stay";
    // No work file of the job is left behind.
    EXPECT_EQ(FaxFiles(), std::vector<std::string>{});
}

// Runs the real sheet through a test's own steps.
class StepsRunner : public ISheetRunner {
public:
    // The given steps run in place of the sheet's own loop. Whatever they return becomes the
    // runner's result.
    explicit StepsRunner(std::function<int(CPSMainuiLogic&)> steps) : m_Steps(std::move(steps)) {}
    int Run(CPSMainuiLogic& sheet, platform::Endpoint*) override { return m_Steps(sheet); }

private:
    std::function<int(CPSMainuiLogic&)> m_Steps;
};

// The sheet's buttons reached from the event loop of the dialog behind which the image is being
// made, as a button's shortcut pressed just before that dialog showed clicks it: no second worker
// starts inside the first, Finish waits for the image and sends it, Back and Cancel are not taken.
TEST_F(WizardPages, ButtonsClickedWhileTheImageIsMadeStartNoSecondWorker)
{
    // Each button is clicked from inside the image's progress dialog. Finish closes the sheet once
    // the image is made. Back and Cancel leave it on the preview, where the test presses Finish.
    // Every case sends exactly one job.
    const struct {
        const char* name;
        QWizard::WizardButton button;
    } cases[] = {
        {"Finish", QWizard::FinishButton},
        {"Back", QWizard::BackButton},
        {"Cancel", QWizard::CancelButton},
    };
    // Each case rewrites the page file, since the previous case's send removed it.
    for (const auto& c : cases) {
        jobtest::writeFaxTiff(work, 3, 400);
        // The spooler keeps documents across cases, so each case counts from the number already
        // recorded.
        const size_t sentBefore = spooler->documents().size();
        ScriptedPrompter prompter;
        bool duringImage = false, closedByRequest = false;
        // The same setup as SendingRunner, but with the real progress dialogs, so the image is
        // made behind a modal CDProgress that runs its own event loop.
        StepsRunner runner([&](CPSMainuiLogic& sheet) {
            sheet.m_nModelType = 0;
            sheet.m_strPrinter = "Fax";
            sheet.AddDestination({"0123 456", "", kDestinationFax, 0, "", "", 0});
            sheet.m_bSkip = 1;
            // No progress object is passed, so the sheet uses its real progress dialogs.
            CPSMainui wizard(sheet, prompter); // the real progress dialogs
            wizard.show();
            // With the skip flag set, Next leads straight to the preview, which starts making the
            // image.
            while (wizard.currentId() != IDD_PREVIEW)
                wizard.next();
            // Queued behind the page's own start of the image.
            QTimer::singleShot(0, &wizard, [&] {
                // True only if the click runs while the image's progress dialog is the active
                // modal widget.
                duringImage = qobject_cast<CDProgress*>(QApplication::activeModalWidget()) != nullptr;
                // The click is made from the progress dialog's event loop, as a shortcut pressed
                // just before the dialog showed would be.
                wizard.button(c.button)->click();
            });
            QElapsedTimer timer;
            timer.start();
            auto* preview = qobject_cast<CPPPreview*>(wizard.currentPage());
            // Events are processed until the sheet closes, or until the image exists and no step
            // runs, with a limit of 20 seconds.
            while (wizard.isVisible() && (preview->Logic().GetPageCount() == 0 || wizard.StepRunning())
                   && timer.elapsed() < 20000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // For Finish the sheet must close on its own once the image is made. Other buttons
            // skip this wait.
            EXPECT_TRUE(c.button != QWizard::FinishButton || WaitFor([&] { return !wizard.isVisible(); }))
                << "Finish sends once the image is made";
            // Finish alone closes the sheet by itself. Back and Cancel must leave it open on the
            // preview.
            closedByRequest = !wizard.isVisible();
            // The sheet stayed on the preview with the full image, and Finish sends it.
            if (wizard.isVisible()) {
                EXPECT_EQ(wizard.currentId(), IDD_PREVIEW) << c.name;
                EXPECT_EQ(preview->Logic().GetPageCount(), 3) << c.name;
                wizard.button(QWizard::FinishButton)->click();
            }
            EXPECT_FALSE(wizard.isVisible()) << c.name;
            return wizard.result();
        });
        EXPECT_EQ(RunSendWizard({work}, prompter, runner), 0) << c.name;
        EXPECT_TRUE(duringImage) << c.name;
        // True exactly when the clicked button was Finish.
        EXPECT_EQ(closedByRequest, c.button == QWizard::FinishButton) << c.name;
        const auto documents = spooler->documents();
        // One more document per case: the job went out once, whichever button was clicked.
        ASSERT_EQ(documents.size(), sentBefore + 1) << c.name << ": the job goes out once";
        EXPECT_TRUE(documents.back().ended) << c.name;
        EXPECT_FALSE(documents.back().pages.empty()) << c.name;
    }
}

TEST_F(WizardPages, AFailedImageLeavesOnlyFinishWhichSendsNothing)
{
    // What the page shows behind the failure's box, and after it: no pages, and no Zoom.
    struct LookingPrompter : ScriptedPrompter {
        // The page is looked at before the box is answered, so the look sees what the page shows
        // behind the failure's box.
        int MessageBox(const std::string& strText, const std::string& strCaption, unsigned nFlags) override
        {
            // look is cleared after the second look, so message boxes after that are not recorded.
            if (look)
                look();
            return ScriptedPrompter::MessageBox(strText, strCaption, nFlags);
        }
        // The test's look callback; the prompter calls it before each box while set.
        std::function<void()> look;
    } prompter;
    // Each entry is the page box's text and whether Zoom is enabled, for example "|no zoom": an
    // empty page box with Zoom disabled.
    std::vector<std::string> looks;
    // A cover sheet is attached whose file does not exist, so making the image fails. Only Finish
    // remains, and it sends nothing.
    StepsRunner runner([&](CPSMainuiLogic& sheet) {
        sheet.m_nModelType = 0;
        sheet.m_strPrinter = "Fax";
        sheet.AddDestination({"0123", "", kDestinationFax, 0, "", "", 0});
        sheet.m_bSkip = 1;
        // Progress is recorded, so the only modal box is the failure's message.
        RecordingProgress progress;
        CPSMainui wizard(sheet, prompter, {}, nullptr, &progress);
        // A cover chosen on the cover page whose file was removed since.
        sheet.m_bAttachCover = 1;
        // The folder "removed" is never created, so drawing the cover fails with the system's "No
        // such file or directory".
        sheet.m_strCoverPath = root.path() + "/removed/Sales.TQC";
        wizard.show();
        // The failure's message names the cover file and the system's reason.
        prompter.expected = {"Unknown System Error. Please re install Qelta Driver.\nthe cover sheet "
                             + sheet.m_strCoverPath + " cannot be drawn: No such file or directory"};
        // Reads the page number box and the Zoom button into one text.
        const auto look = [&] {
            looks.push_back(wizard.findChild<QLineEdit*>("id1044")->text().toStdString() + "|"
                            + (wizard.findChild<QPushButton*>("id1051")->isEnabled() ? "zoom" : "no zoom"));
        };
        // From here on, each message box first records a look.
        prompter.look = look;
        while (wizard.currentId() != IDD_PREVIEW)
            wizard.next();
        // Waits until the failure's message has been shown and answered.
        EXPECT_TRUE(WaitFor([&] { return prompter.expected.empty(); }));
        QCoreApplication::processEvents();
        // The second look, after the box was answered.
        look();
        prompter.look = nullptr;
        // Both looks show an empty page box and Zoom disabled, during the box and after it.
        EXPECT_EQ(looks, (std::vector<std::string>{"|no zoom", "|no zoom"}));
        // Back would lead to a job the failed image never stood for.
        EXPECT_FALSE(wizard.button(QWizard::BackButton)->isEnabled());
        // Clicking the disabled Back does nothing: the sheet stays on the preview.
        wizard.button(QWizard::BackButton)->click();
        EXPECT_EQ(wizard.currentId(), IDD_PREVIEW);
        // Finish stays enabled after the failure.
        EXPECT_TRUE(wizard.button(QWizard::FinishButton)->isEnabled());
        wizard.button(QWizard::FinishButton)->click();
        EXPECT_FALSE(wizard.isVisible());
        return wizard.result();
    });
    // Finish closes the sheet but returns 1, since nothing was sent.
    EXPECT_EQ(RunSendWizard({work}, prompter, runner), 1) << "nothing was sent";
    EXPECT_TRUE(spooler->documents().empty());
    // No destination got the fax, so its page file is kept.
    EXPECT_TRUE(platform::pathExists(work)) << "no destination got the fax: its pages stay";
}

// The cover controls follow the attach box. A notice from another process refreshes the list and
// keeps the selection. Attaching with no cover chosen keeps Next on the page.
TEST_F(WizardPages, CoverPageControlsFollowTheAttachBoxAndItsNotices)
{
    // The folder path ends in '/', so a file name is simply appended to it, here and in the
    // expected cover path.
    const std::string covers = root.path() + "/covers/";
    // Two covers; their contents are enough for the files to count as covers for this page.
    for (const char* name : {"Alpha.TQC", "Beta.TQC"})
        qelta::test::writeTextFile(covers + name, "[TQLCVR]\r\nFrames=0\r\nLang=0\r\n");
    // The cover page lists the cover files it finds in the folder named by "CvrFile".
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, "CvrFile", covers);
    CPSMainuiLogic logic;
    ScriptedPrompter prompter;
    RecordingProgress progress;
    CPSMainui wizard(logic, prompter, {}, nullptr, &progress);
    const auto host = platform::Endpoint::create(kHostClassName, kHostTitle);
    ASSERT_TRUE(host);
    // The host window receives the posts from the child process. The test does not delete it.
    new CWizardHostWnd(*host, wizard);
    wizard.show();
    LeaveDestinationPage(wizard);
    auto* page = qobject_cast<CPPSelectCover*>(wizard.currentPage());
    ASSERT_TRUE(page);
    // Every cover control starts disabled, since the attach box is clear.
    for (int id : kCoverControls) {
        auto* control = page->findChild<QWidget*>(QStringLiteral("id%1").arg(id));
        ASSERT_TRUE(control) << id;
        EXPECT_FALSE(control->isEnabled()) << id;
    }
    auto* attach = page->findChild<QCheckBox*>("id1034");
    // Checking the attach box enables every cover control.
    attach->click();
    for (int id : kCoverControls)
        EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("id%1").arg(id))->isEnabled()) << id;
    auto* list = page->findChild<QListWidget*>("id1027");
    // Only the two files written above are listed.
    ASSERT_EQ(list->count(), 2);
    // Row 1 is Beta.TQC; selecting it sets the cover path in the logic.
    list->setCurrentRow(1);
    EXPECT_EQ(logic.m_strCoverPath, covers + "Beta.TQC");

    // The editor saved a new sheet from another process: the list grows, Beta stays selected.
    qelta::test::writeTextFile(covers + "Aardvark.TQC", "[TQLCVR]\r\nFrames=0\r\nLang=0\r\n");
    // A notice with wParam 1, which the cover page counts.
    ASSERT_EQ(PostFromAnotherProcess({{1124, 1, 1815}}), 0);
    // The list grows to three once the notice is handled.
    ASSERT_TRUE(WaitFor([&] { return list->count() == 3; }));
    // The new file sorts before the others, yet the selection stays on Beta.TQC.
    EXPECT_EQ(list->currentItem()->text(), "Beta.TQC");
    EXPECT_EQ(logic.m_strCoverPath, covers + "Beta.TQC");

    // Attached with no cover chosen (an empty folder): Next shows why and stays on the page.
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, "CvrFile", root.path() + "/none/");
    // A second sheet with fresh logic; the folder it now looks in holds no cover, so nothing can
    // be chosen.
    CPSMainuiLogic empty;
    CPSMainui other(empty, prompter, {}, nullptr, &progress);
    other.show();
    LeaveDestinationPage(other);
    // The attach box is checked while no cover is selected.
    other.currentPage()->findChild<QCheckBox*>("id1034")->click();
    // Next is refused with this message, and the sheet stays on the cover page.
    prompter.expected = {"No cover sheet was selected. Please select the cover sheet."};
    other.next();
    EXPECT_EQ(other.currentId(), IDD_SELECT_COVER);
    // Cancel asks; No keeps the sheet, Yes closes it.
    prompter.expected = {"Quit or not?", "Quit or not?"};
    // The answers are used in order: No on the first Cancel, Yes on the second.
    prompter.answers = {IDNO, IDYES};
    // No: the sheet stays open.
    other.button(QWizard::CancelButton)->click();
    EXPECT_TRUE(other.isVisible());
    // Yes: the sheet closes.
    other.button(QWizard::CancelButton)->click();
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(prompter.expected.empty());
}

} // namespace

namespace {

// Answers the quit question with a given button and counts it.
struct QuitPrompter : IPrompter {
    // Checks that only the quit question is asked, with its caption and its Yes/No question style,
    // counts it, and returns the answer set by the test.
    int MessageBox(const std::string& strText, const std::string& strCaption, unsigned nFlags) override
    {
        EXPECT_EQ(strText, "Quit or not?");
        EXPECT_EQ(strCaption, "Qelta Driver");
        EXPECT_EQ(nFlags, unsigned{MB_YESNO | MB_ICONQUESTION});
        ++asked;
        return answer;
    }
    // IDNO by default, so a sheet stays open until a test switches the answer.
    int answer = IDNO, asked = 0;
};

// The destination page refuses Next with an empty list. A typed number added with Add goes into
// the list and the logic, and Next then goes to the preview.
TEST_F(WizardStart, SelectDestinationAddsATypedNumberAndRefusesAnEmptyNext)
{
    CPSMainuiLogic logic;
    ScriptedPrompter prompter;
    CPSMainui wizard(logic, prompter);
    wizard.show();
    auto* list = wizard.findChild<QTreeWidget*>("id1018");
    ASSERT_TRUE(list);
    EXPECT_FALSE(wizard.findChild<QWidget*>("id1021")->isVisible()); // no I-FAX on model type 99
    // There is no earlier page, so Back is disabled.
    EXPECT_FALSE(wizard.button(QWizard::BackButton)->isEnabled());

    // Next with no destination shows this message and stays on the page.
    prompter.expected = {"The destination address does not reserved. Please add destination address."};
    wizard.next();
    EXPECT_EQ(wizard.currentId(), IDD_SELECT_DESTINATION);
    EXPECT_TRUE(prompter.expected.empty());

    // A number is typed into the box and the Add button is clicked.
    QTest::keyClicks(wizard.findChild<QLineEdit*>("id1008"), "0123");
    QTest::mouseClick(wizard.findChild<QPushButton*>("id1015"), Qt::LeftButton);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "0123");
    // Add empties the number box.
    EXPECT_TRUE(wizard.findChild<QLineEdit*>("id1008")->text().isEmpty());
    ASSERT_EQ(logic.m_Destinations.size(), 1u);

    // Skip is checked: Next goes straight to the preview.
    wizard.next();
    // The logic's skip flag is on by default, so the preview follows the destination page
    // directly.
    EXPECT_EQ(wizard.currentId(), IDD_PREVIEW);
    EXPECT_EQ(logic.m_bSkip, 1);
}

// The destination page's texts come from the language module. Each control's Alt key is unique,
// Back's and Next's included, and the list's column headers are strings 310 to 314.
TEST_F(WizardStart, SelectDestinationShowsItsTextsFromTheLanguageModule)
{
    CPSMainuiLogic logic;
    // Model 3 shows every control, the I-FAX ones included, so each listed control exists.
    logic.m_nModelType = 3; // every control, the I-FAX ones included
    ScriptedPrompter prompter;
    CPSMainui wizard(logic, prompter);
    QWidget* page = wizard.PageOf(IDD_SELECT_DESTINATION);
    // Each id's expected text, with '&' marking the Alt key.
    const std::pair<int, const char*> texts[] = {
        {1007, "FA&X Number:"}, {1061, "&FAX Number:"}, {1062, "&I-FAX Address:"}, {1013, "&Use F-Code"},
        {1009, "SUB Add&ress:"}, {1011, "PA&SS-Code:"}, {1096, "R&eception Confirm"}, {1015, "&Add"},
        {1020, "&Delete"}, {1016, "De&lete All"}, {1060, "&Phonebook..."},
        {1117, "S&kip set-up and use default settings."},
    };
    for (const auto& [id, text] : texts) {
        QWidget* control = page->findChild<QWidget*>(QStringLiteral("id%1").arg(id));
        ASSERT_TRUE(control) << id;
        // The module's text must equal the expected one.
        EXPECT_EQ(ControlText(IDD_SELECT_DESTINATION, id), text) << id;
        // A label shows it as its text, any other control as a button's text.
        if (auto* label = qobject_cast<QLabel*>(control))
            EXPECT_EQ(label->text().toStdString(), text) << id;
        else
            EXPECT_EQ(qobject_cast<QAbstractButton*>(control)->text().toStdString(), text) << id;
    }
    // Every control of the page is reached by its own Alt key, the sheet's Back and Next included.
    std::map<QChar, int> keys{{QChar('B'), 0}, {QChar('N'), 0}};
    // The map starts with B and N for Back and Next. emplace fails on a key already taken, and the
    // message names the control that took it first.
    for (const auto& [id, text] : texts) {
        const QString shown = QString::fromUtf8(text);
        // "FA&X Number:" gives 'X', "&FAX Number:" gives 'F'.
        const qsizetype amp = shown.indexOf('&');
        ASSERT_GE(amp, 0) << id;
        // Keys are compared in upper case, so "&delete" and "&Delete" would clash.
        EXPECT_TRUE(keys.emplace(shown.at(amp + 1).toUpper(), id).second)
            << id << " takes the Alt key of " << keys[shown.at(amp + 1).toUpper()];
    }
    auto* list = page->findChild<QTreeWidget*>("id1018");
    // Five columns, whose headers come from strings 310 to 314 in order.
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(list->headerItem()->text(column).toStdString(), WizardString(310 + static_cast<uint32_t>(column)));
}

// Escape and Cancel both ask the quit question. No keeps the sheet, Yes closes it as Rejected; the
// question is asked twice.
TEST_F(WizardStart, EscapeAsksBeforeTheSheetCloses)
{
    CPSMainuiLogic logic;
    QuitPrompter prompter;
    CPSMainui wizard(logic, prompter);
    wizard.show();
    // Escape asks the question, and QuitPrompter's default IDNO keeps the sheet.
    QTest::keyClick(&wizard, Qt::Key_Escape);
    EXPECT_TRUE(wizard.isVisible());
    prompter.answer = IDYES;
    // Cancel asks again; with IDYES the sheet closes.
    QTest::mouseClick(wizard.button(QWizard::CancelButton), Qt::LeftButton);
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    // Once for Escape and once for Cancel.
    EXPECT_EQ(prompter.asked, 2);
}

} // namespace

namespace {

// The printer name dialog takes its caption and label from the language module, refuses OK with an
// empty box, and returns the typed text once accepted.
TEST_F(WizardStart, ThePrinterNameEntryRefusesAnEmptyText)
{
    ScriptedPrompter prompter;
    CDPrinterName dialog(prompter);
    dialog.show();
    // Its caption and label come from the language module.
    EXPECT_EQ(ControlText(IDD_PRINTER_NAME, 0), "Enter the Printer Name or IP address.");
    // The caption is the module's text for control 0.
    EXPECT_EQ(dialog.windowTitle().toStdString(), ControlText(IDD_PRINTER_NAME, 0));
    ASSERT_TRUE(dialog.findChild<QLabel*>());
    // The dialog's one label shows the module's text for IDC_PRINTER_NAME.
    EXPECT_EQ(dialog.findChild<QLabel*>()->text().toStdString(), ControlText(IDD_PRINTER_NAME, IDC_PRINTER_NAME));
    prompter.expected = {"The printer name or ip address do not reserved. Please add printer name or ip address."};
    // OK with an empty box shows the message and the dialog stays open.
    QTest::mouseClick(dialog.findChild<QPushButton*>("id1"), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(prompter.expected.empty());
    // The typed name is then accepted and returned unchanged by Text().
    QTest::keyClicks(dialog.findChild<QLineEdit*>("id1113"), "mfp-3.example");
    QTest::mouseClick(dialog.findChild<QPushButton*>("id1"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Text(), "mfp-3.example");
}

} // namespace

// ---- the Set Job Parameter page offscreen ----

#include "sendwizard/app/set_params_page.h"

namespace {

// Covers the compression the page refuses, the header text insert, the filing folder list and the
// folder's pass code check. The check must pass for validatePage to accept the page.
TEST_F(WizardStart, SetJobParameterFilesIntoAProtectedFolderAndRefusesAShortPassCode)
{
    // The page header setting is turned on under LocalMachine before the sheet is built.
    CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).WriteDword(kProductSubkey, "EnablePCHeader", 1);
    CPSMainuiLogic logic;
    logic.m_nModelType = 3;
    logic.m_nXResolution = 200;
    logic.m_strCompression = "MR";
    logic.m_strPortName = "usb://Qelta/MFP?serial=1";
    // The main folder and a listed folder named "Locked". Unlike the main folder, "Locked" needs a
    // pass code, as the checks below show.
    CFilingFolder main{"Main Folder", 0, 0, 0, 0, kFolderMain}, locked{"Locked", 5, 0, 0, 1, kFolderListed};
    // The folder list is read from folder.info in the job folder, written here for this port name.
    ASSERT_TRUE(WriteFolderInfo(logic.GetJobFolder() + "folder.info", logic.m_strPortName, {main, locked}));
    ScriptedPrompter prompter;
    CPSMainui wizard(logic, prompter);
    wizard.show();
    LeaveDestinationPage(wizard);
    // The page's own message selects the compression once it is up: model 3 refuses "MR".
    prompter.expected = {WizardString(IDS_NO_MR)};
    // The page's own message selects the compression once it is up, showing this message first.
    wizard.next();
    auto* page = qobject_cast<CPPSetParams*>(wizard.currentPage());
    ASSERT_TRUE(page);
    // The message is shown from the event queue, so the test waits until it has been answered.
    EXPECT_TRUE(WaitFor([&] { return prompter.expected.empty(); }));
    // The combo falls back to its first entry.
    EXPECT_EQ(page->findChild<QComboBox*>("id1077")->currentIndex(), 0);

    auto* text = page->findChild<QLineEdit*>("id1079");
    EXPECT_FALSE(text->isEnabled());
    // The header text box is enabled only while its box is checked.
    page->findChild<QCheckBox*>("id1070")->click();
    EXPECT_TRUE(text->isEnabled());
    // This button inserts " $USER " into the header text.
    page->findChild<QPushButton*>("id1100")->click();
    EXPECT_EQ(text->text(), " $USER ");
    // The cursor ends after the inserted 7-character text.
    EXPECT_EQ(text->cursorPosition(), 7);

    auto* list = page->findChild<QTreeWidget*>("id1081");
    auto* pass = page->findChild<QLineEdit*>("id1085");
    EXPECT_FALSE(list->isEnabled());
    // The filing list is enabled only while its box is checked.
    page->findChild<QCheckBox*>("id1084")->click();
    EXPECT_TRUE(list->isEnabled());
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_TRUE(list->topLevelItem(0)->isSelected());
    // The main folder is selected at first and needs no pass code, so the box is disabled.
    EXPECT_FALSE(pass->isEnabled()) << "the main folder has no pass code";
    // Selecting "Locked" enables the pass code box.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(pass->isEnabled());

    QTest::keyClicks(pass, "123");
    prompter.expected = {WizardString(IDS_BAD_FOLDER_PASSCODE)};
    // "123" is refused with a message, and the box is cleared.
    EXPECT_FALSE(page->validatePage());
    EXPECT_EQ(pass->text(), "");
    // "12345" is accepted.
    QTest::keyClicks(pass, "12345");
    ASSERT_TRUE(page->validatePage());
    // The accepted page writes the folder, its pass code, the header text and the filing flag into
    // the logic's job parameters.
    const CJobParameters& job = logic.m_JobParameters;
    EXPECT_EQ(job.m_strFolderName, "Locked");
    EXPECT_EQ(job.m_strFolderPassword, "12345");
    EXPECT_EQ(job.m_strHeaderText, " $USER ");
    EXPECT_EQ(job.m_bFiling, 1);
    wizard.QDialog::reject();
}

// The folder update runner returns the worker's result. A worker that throws yields 999, the same
// code as the failing worker's.
TEST_F(WizardStart, UpdateFoldersBusyDialogEndsWithTheWorkersFailureCode)
{
    const struct {
        const char* name;
        std::function<int()> worker;
        int result;
    } cases[] = {
        {"success", [] { return 0; }, 0},
        {"failure", [] { return 999; }, 999},
        {"a throwing worker fails", []() -> int { throw std::runtime_error("lost"); }, 999},
    };
    // One runner serves all three cases.
    CQtDiscoverRunner runner;
    for (const auto& c : cases)
        EXPECT_EQ(runner.Run("Updating Folder List...", "Updating...", 0, 0, c.worker), c.result) << c.name;
}

} // namespace

namespace {

// The program's progress display: the workers' reports reach the shared progress dialog as posts
// from the worker's thread, and the dialog's result code is the answer.
TEST(ProgressRunner, WorkersReportThroughTheProgressDialog)
{
    qelta::test::ScopedStateRoot root;
    // nResult is the code Run must return; nPosition is where the dialog's bar must stand
    // afterwards.
    struct Case {
        const char* name;
        IProgressRunner::Worker worker;
        int nResult, nPosition;
    };
    // Each case's result comes from the dialog: the code given to Fail, or 0 when Fail is never
    // called, whatever the worker returns.
    const Case cases[] = {
        {"Sending Job Data",
         [](IProgressSink& sink) {
             // Six reports ending at 100, then a return of 1, which still gives 0.
             for (int percent : {16, 33, 49, 66, 82, 100})
                 sink.Progress(percent);
             return 1;
         },
         0, 100},
        // A fresh dialog each run: the bar starts at 0 again.
        {"a failure closes at once",
         [](IProgressSink& sink) {
             sink.Progress(40);
             // The first failure ends the run. The report of 90 that follows does not move the
             // bar, which stays at 40.
             sink.Fail(kWorkerFailure);
             sink.Progress(90);
             return 0;
         },
         kWorkerFailure, 40},
        // Far more posts than a socket queue holds: none is lost, the failure least of all.
        {"a failure behind a flood of reports",
         [](IProgressSink& sink) {
             // 300 reports: the last, for i = 299, is 299 mod 101 = 97, which the bar must show.
             for (int i = 0; i < 300; ++i)
                 sink.Progress(i % 101);
             sink.Fail(7);
             return 0;
         },
         7, 97},
        // The thread's own end post may find the queue full; the dialog closes all the same.
        {"a flood of reports, then the end",
         [](IProgressSink& sink) {
             // The same flood without a failure: a return of 1 gives 0 and the bar again stands at
             // 97.
             for (int i = 0; i < 300; ++i)
                 sink.Progress(i % 101);
             return 1;
         },
         0, 97},
        {"a throwing worker",
         [](IProgressSink& sink) -> int {
             // A throwing worker fails with kWorkerFailure, and the bar keeps 5.
             sink.Progress(5);
             throw std::runtime_error("lost");
         },
         kWorkerFailure, 5},
        {"a worker without reports", [](IProgressSink&) { return 0; }, 0, 0},
    };
    // The owner is the parent of every progress dialog the runner makes.
    QWidget owner;
    CQtProgressRunner runner(&owner);
    // No dialog exists before the first run.
    EXPECT_EQ(runner.LastDialog(), nullptr);
    for (const Case& c : cases) {
        std::thread::id worker;
        // The worker's thread id is recorded so the test can check it was not the test's own
        // thread.
        const int result = runner.Run(c.name, [&](IProgressSink& sink) {
            worker = std::this_thread::get_id();
            return c.worker(sink);
        });
        EXPECT_EQ(result, c.nResult) << c.name;
        const CDProgress* dialog = runner.LastDialog();
        ASSERT_TRUE(dialog) << c.name;
        // The bar of that run's dialog, read after Run returned.
        EXPECT_EQ(dialog->Position(), c.nPosition) << c.name;
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.name);
        EXPECT_EQ(dialog->parentWidget(), &owner);
        // The dialog is hidden once its run has ended.
        EXPECT_FALSE(dialog->isVisible()) << c.name;
        // The dialog's Cancel button is hidden in every case.
        EXPECT_TRUE(dialog->findChild<QPushButton*>("id2")->isHidden()) << "no Cancel: " << c.name;
        // Each worker ran on a thread other than the one that called Run.
        EXPECT_NE(worker, std::this_thread::get_id()) << c.name;
    }
}

// A run started from the event loop of a running dialog, as the sheet's event loop would start one:
// each run keeps its own dialog until it returns, and each answer is its own worker's.
TEST(ProgressRunner, ARunStartedInsideAnotherLeavesTheRunningDialogAlone)
{
    // The inner run is started from the outer run's dialog event loop. Each run keeps its own
    // dialog, and each gets its own worker's code.
    QWidget owner;
    CQtProgressRunner runner(&owner);
    // Atomic, because the outer worker reads it from another thread.
    std::atomic<bool> innerEnded{false};
    int inner = -1;
    const CDProgress* innerDialog = nullptr;
    // Queued, so it runs only once the outer run's dialog has its event loop going.
    QTimer::singleShot(0, &owner, [&] {
        // Fail(5) gives 5 as the inner run's result.
        inner = runner.Run("inner", [](IProgressSink& sink) {
            sink.Progress(30);
            sink.Fail(5);
            return 0;
        });
        // Read right after the inner run returns, before the outer run makes any other dialog.
        innerDialog = runner.LastDialog();
        innerEnded = true;
    });
    // Fail(8) is used only if the inner run ended first; otherwise 1, so a result of 8 proves the
    // order.
    const int outer = runner.Run("outer", [&](IProgressSink& sink) {
        // Still running while the inner run comes and goes (not forever should it never come).
        for (int i = 0; i < 5000 && !innerEnded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Reported after the inner run ended; the outer dialog's bar must show 60.
        sink.Progress(60);
        sink.Fail(innerEnded ? 8 : 1);
        return 0;
    });
    EXPECT_EQ(inner, 5);
    // 8: the outer run kept its own worker's code and ended after the inner one.
    EXPECT_EQ(outer, 8);
    ASSERT_TRUE(innerDialog);
    const CDProgress* last = runner.LastDialog();
    ASSERT_TRUE(last);
    // The last dialog is the outer run's own, not the inner one.
    EXPECT_NE(last, innerDialog);
    EXPECT_EQ(last->windowTitle().toStdString(), "outer");
    EXPECT_EQ(last->Position(), 60);
    // Only one dialog remains under the owner after both runs.
    EXPECT_EQ(owner.findChildren<CDProgress*>().size(), 1u) << "the ended dialogs are not kept";
}

} // namespace
