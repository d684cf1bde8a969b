// One job through every step with the real components: cover sheet service, job builder and sending
// log, printing to the recording spooler.
#include "jobbuilder/tests/support/job_test_support.h"
#include "platform/bstr.h"
#include "platform/tests/support/recording_spooler.h"
#include "platform/tests/support/test_support.h"
#include "sendwizard/imagekit_binding.h"
#include "sendwizard/sheet_logic.h"
#include "sendwizard/tests/wizard_test_support.h"
#include "common/prompter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Answers every message box by failing the test, yet returns IDOK so the code under test carries
// on and later checks still report.
struct NoPrompts : IPrompter {
    int MessageBox(const std::string& text, const std::string&, unsigned) override
    {
        ADD_FAILURE() << "unexpected message box: " << text;
        return IDOK;
    }
};

TEST(WizardJob, AThreePageJobWithCoverAndHeaderReachesThePrinterAndTheLog)
{
    qelta::test::ScopedStateRoot root;
    // The recording queue is named "Fax", the same printer passed to SetCommandLineValues below,
    // so the finished job is spooled to it.
    const auto spooler = platform::RecordingSpooler::install("Fax");
    platform::com::initializeThread();
    ASSERT_NO_FATAL_FAILURE(wizard_test::RegisterJobServers());
    BindImageKit();

    const std::string work = root.path() + "/work.tif";
    // Three pages, which the page count read by SetCommandLineValues must match.
    jobtest::writeFaxTiff(work, 3, 400);
    const std::string cover = root.path() + "/Sales.TQC";
    // A two-frame cover sheet whose frames are drawn onto the page built by BuildCoverImage.
    qelta::test::writeTextFile(cover, "[TQLCVR]\r\nFrames=2\r\nLang=0\r\n"
                                      "Frame.1=NAME,100,100,800,60,DejaVu Sans,39,400,0,0,0,0,\r\n"
                                      "Frame.2=Page,100,200,800,60,DejaVu Sans,39,400,0,0,0,0,\r\n");
    NoPrompts prompter;
    CPSMainuiLogic sheet;
    ASSERT_TRUE(sheet.SetCommandLineValues(work, "A4", "MMR", "Fax", "Report", prompter));
    ASSERT_EQ(sheet.m_nPageCount, 3);
    sheet.m_nModelType = 0;
    sheet.AddDocument(std::make_unique<CFaxDocument>(
        work, std::vector<CJobDestination>{{"0123 456", "Ann", kDestinationFax, 0, "", "", 0}}, 1, cover, "Hello",
        platform::LocalTime{2026, 12, 3, 9, 14, 30, 5, 0}));
    CJobSummary summary;
    summary.m_strUserName = "ann";
    summary.m_strJobName = "Report";
    summary.m_bHeader = 1;
    // The header is enabled with placeholder text, so StampDocumentPages has something to stamp on
    // each page.
    summary.m_strHeaderText = "$USER $PAGENO";
    summary.m_strHeaderUserName = "Ann";
    LOGFONTA font;
    font.lfHeight = -16;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    summary.m_HeaderFont = font;
    sheet.SetJobSummary(std::make_unique<CJobSummary>(summary));

    // The steps run in this order on document 0, each returning 1 on success; when the cover build
    // fails, the job folder's data log is printed to explain it.
    ASSERT_EQ(sheet.CreateJobTool(), 1);
    ASSERT_EQ(sheet.BuildCoverImage(0), 1) << qelta::test::readTextFile(sheet.GetJobFolder() + kCreateJobDataLog);
    ASSERT_EQ(sheet.AppendSourcePages(0), 1);
    ASSERT_EQ(sheet.StampDocumentPages(0), 1);
    ASSERT_EQ(sheet.ConvertDocumentImage(0), 1);
    // Four pages: the cover page followed by the three source pages.
    EXPECT_EQ(jobtest::readTiff(sheet.GetDocumentImagePath(0)).size(), 4u);
    ASSERT_EQ(sheet.RegisterDocumentJob(0), 1);
    ASSERT_EQ(sheet.FlushDocumentJob(0), 1);

    // The job comes out as exactly one ended RAW document whose pages, joined, carry a PJL
    // command.
    const auto documents = spooler->documents();
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_TRUE(documents[0].ended);
    EXPECT_EQ(documents[0].dataType, "RAW");
    std::string stream;
    for (const auto& page : documents[0].pages)
        stream += page;
    EXPECT_NE(stream.find("@PJL"), std::string::npos);

    platform::com::Ptr<IQeltaLogTool> log;
    ASSERT_EQ(platform::com::createInstance(CLSID_QeltaLogTool, CLSCTX_INPROC_SERVER, log), S_OK);
    int32_t count = 0;
    ASSERT_EQ(log->GetLogCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    // The log tool is released before the thread's COM is uninitialised below.
    log.reset();

    // The teardown undoes the set-up in the reverse order.
    sheet.DropDocuments();
    UnbindImageKit();
    platform::setSpooler(nullptr);
    platform::com::uninitializeThread();
}

} // namespace
