// Sends ended on the way (killed between their log entry and the hand-over of the job) as the next
// start of the wizard finds them: real sending processes, the real sending log and job builder.
#include "common/registry_helper.h"
#include "jobbuilder/tests/support/job_test_support.h"
#include "platform/bstr.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/tests/support/test_support.h"
#include "sendlog/IQeltaLogTool.h"
#include "sendlog/sending_mark.h"
#include "sendwizard/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <random>
#include <thread>

using platform::com::Bstr;
using qelta::test::helperProgram;
using qelta::test::readTextFile;

namespace {

class EndedSend : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::com::initializeThread();
        for (const char* server : {"qeltamd5lib.dll", "resultreceiver.dll", "cryptotool.dll", "sendlog.dll", "jobbuilder.dll"}) {
            jobtest::registerServer(server);
            if (HasFatalFailure())
                return;
        }
        ASSERT_EQ(CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).WriteString(kProductSubkey, "FileOutput", out_), 1);
        jobtest::writeFaxTiff(page_, 2);
        ASSERT_EQ(platform::com::createInstance(CLSID_QeltaLogTool, 23, log_), S_OK);
    }
    void TearDown() override
    {
        log_.reset();
        platform::com::uninitializeThread();
    }

    int32_t logCount()
    {
        int32_t count = -1;
        log_->GetLogCount(&count);
        return std::max(count, 0);
    }
    // The jobs handed over whole: "FileOutput" takes the first, its numbered names the next ones.
    int delivered() const
    {
        int n = 0;
        for (const std::string& name : platform::listFiles(root_.path(), "out.pjl*"))
            if (readTextFile(root_.path() + "/" + name).ends_with("\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X"))
                ++n;
        return n;
    }
    // What the sends left in the temporary folder: their work folders, and any file named as work
    // files were once (the user's own, which stay).
    std::vector<std::string> workFiles() const
    {
        const std::string temp = *platform::knownFolder(platform::KnownFolder::Temp);
        std::vector<std::string> names = platform::listFolders(temp, "qelta-send-*");
        for (const std::string& name : platform::listFiles(temp, "FAX*"))
            names.push_back(name);
        return names;
    }
    // Starts a send and waits until its log entry is made.
    std::optional<platform::StartedProgram> startSend()
    {
        const int32_t before = logCount();
        auto send = platform::startProgram(helperProgram("sendwizard_send_worker"), {page_});
        for (int i = 0; send && i < 10000 && logCount() == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(logCount(), before) << "no entry was made";
        return send;
    }

    // A new entry of the job, as a send records it; its folder.
    std::pair<int32_t, std::string> newEntry()
    {
        int32_t id = 0;
        EXPECT_EQ(log_->CreateLogData(Bstr(page_).get(), Bstr("Report").get(), 46000.5, &id), S_OK);
        Bstr image, document, date;
        int32_t status = -1;
        EXPECT_EQ(log_->GetLogData(id, image.out(), document.out(), date.out(), &status), S_OK);
        return {id, platform::parentPath(image.ansi())};
    }
    bool listed(int32_t id)
    {
        Bstr image, document, date;
        int32_t status = -1;
        return log_->GetLogData(id, image.out(), document.out(), date.out(), &status) == S_OK;
    }

    qelta::test::ScopedStateRoot root_;
    const std::string out_ = root_.path() + "/out.pjl", page_ = root_.path() + "/page.tif";
    platform::com::Ptr<IQeltaLogTool> log_;
};

} // namespace

TEST_F(EndedSend, LeavesNoEntryThatLooksSentAndNoWorkFile)
{
    // The user's own files named as work files of earlier versions were stay.
    const std::string temp = *platform::knownFolder(platform::KnownFolder::Temp);
    const std::vector<std::string> users{"FAX2024-03-invoice.pdf", "FAX99999-notes.odt"};
    for (const std::string& name : users)
        qelta::test::writeTextFile(temp + "/" + name, "the user's");
    // A send that goes on while a start sweeps keeps its entry.
    auto live = startSend();
    ASSERT_TRUE(live);
    SweepAfterEndedSends();
    EXPECT_EQ(platform::waitProgram(*live), 0);
    ASSERT_EQ(delivered(), 1);
    ASSERT_EQ(logCount(), 1);

    // Sends killed at random between their entry and a while after the hand-over.
    std::mt19937 random(64);
    int takenAway = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int32_t entries = logCount();
        const int sent = delivered();
        auto send = startSend();
        ASSERT_TRUE(send);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 700));
        ::kill(send->pid, SIGKILL);
        platform::waitProgram(*send);

        SweepAfterEndedSends();
        // Every entry listed is a job that was handed over, and nothing of the send stays behind.
        const int handedOver = delivered() - sent;
        EXPECT_EQ(logCount(), entries + handedOver);
        takenAway += handedOver == 0;
        EXPECT_EQ(workFiles(), users);
        for (int32_t i = 0; i < logCount(); ++i) {
            int32_t id = 0;
            ASSERT_EQ(log_->GetLogID(i, &id), S_OK);
            Bstr image, document, date;
            int32_t status = -1;
            ASSERT_EQ(log_->GetLogData(id, image.out(), document.out(), date.out(), &status), S_OK);
            EXPECT_FALSE(platform::pathExists(platform::parentPath(image.ansi()) + "/sending")) << id;
        }
    }
    EXPECT_GT(takenAway, 0) << "no send was killed before its hand-over";
}

namespace {

// A mark left as each way a send can end leaves it, and whether the next start takes the entry away.
struct LeftMark {
    const char* name;
    int32_t status;   // the entry's status: 0 sent without a result yet, 2 finished, 4 failed
    const char* file; // the mark's name in the entry folder
    const char* content;
    bool takenAway;
};

const LeftMark kLeftMarks[] = {
    {"killed before the hand-over", 0, "sending", "", true},
    {"sent, its result recorded, the mark's removal lost", 2, "sending", "", false},
    {"sent, a failure recorded, the mark's removal lost", 4, "sending", "", false},
    {"sent, the mark marked as handed over", 0, "sending", "handed over\n", false},
    {"sent, the mark renamed", 0, "sent", "", false},
};

} // namespace

TEST_F(EndedSend, AStartTakesAwayOnlyEntriesWhoseJobNeverWentOut)
{
    std::vector<std::pair<int32_t, const LeftMark*>> entries;
    for (const LeftMark& row : kLeftMarks) {
        const auto [id, folder] = newEntry();
        ASSERT_NE(id, 0);
        if (row.status != 0) {
            ASSERT_EQ(log_->ChangeLogStatus(id, row.status), S_OK);
        }
        qelta::test::writeTextFile(folder + "/" + row.file, row.content);
        entries.emplace_back(id, &row);
    }
    SweepAfterEndedSends();
    for (const auto& [id, row] : entries)
        EXPECT_EQ(listed(id), !row->takenAway) << row->name;
    EXPECT_EQ(logCount(), static_cast<int32_t>(std::size(kLeftMarks)) - 1);
}

TEST_F(EndedSend, AMarkThatCannotBeRemovedAfterTheHandOverKeepsItsEntry)
{
    const auto [id, folder] = newEntry();
    ASSERT_NE(id, 0);
    const std::string told = root_.path() + "/told";
    // The entry's folder turns read-only between the mark and the hand-over; root would write it
    // anyway, so the send runs as user nobody then.
    const bool root = ::geteuid() == 0;
    const auto own = [&](uid_t user) {
        for (const auto& e : std::filesystem::recursive_directory_iterator(root_.path()))
            ASSERT_EQ(::lchown(e.path().c_str(), user, user), 0) << e.path();
        ASSERT_EQ(::lchown(root_.path().c_str(), user, user), 0);
    };
    if (root)
        own(65534);
    const int sent = qelta::test::runInChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 100;
        sendlog::SendingMark mark;
        if (!mark.Set(id))
            return 101;
        ::chmod(folder.c_str(), 0500);
        const std::string stayed = mark.Clear();
        ::chmod(folder.c_str(), 0700);
        qelta::test::writeTextFile(told, stayed);
        return 0;
    });
    if (root)
        own(0);
    ASSERT_EQ(sent, 0);
    const std::string stayed = readTextFile(told);
    EXPECT_TRUE(stayed.starts_with("the mark " + platform::quotedName(folder + "/sending")
                                   + " of a sent job's sending log entry could not be removed (Permission denied): "
                                     "it stays, marked as handed over"))
        << stayed;
    EXPECT_EQ(readTextFile(folder + "/sending"), "handed over\n");
    SweepAfterEndedSends();
    EXPECT_TRUE(listed(id)) << "the entry of a sent job stays, its result still to come";
}
