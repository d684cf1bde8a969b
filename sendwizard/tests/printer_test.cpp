/*
 * Tests how the send wizard learns which printer to use and what it is. FindModelType scans a
 * model table's text for a line that matches a driver name. The sheet's AskPrinter and
 * WaitForPrinter pair fills in the port, driver and model, using a recording spooler and a
 * device.env table in the program folder it is given. ChoosePrinter decides between the
 * command-line printer and a stored user printer, and small tables map model types and wizard
 * pages to numbers. Both spooler tests install a recording spooler and remove it with
 * setSpooler(nullptr) at the end, so later tests do not see it.
 */
#include "common/prompter.h"
#include "common/registry_helper.h"
#include "devicelist/devicelist.h"
#include "platform/tests/support/recording_spooler.h"
#include "platform/tests/support/test_support.h"
#include "sendwizard/printer_info.h"
#include "sendwizard/sheet_logic.h"

#include <gtest/gtest.h>

namespace {

// Answers every message box with OK and keeps the texts shown.
class RecordingPrompter : public IPrompter {
public:
    // Joins caption, text and flags with '|' so a test can compare a whole prompt as one string,
    // and always answers IDOK so the flow continues past any prompt.
    int MessageBox(const std::string& strText, const std::string& strCaption, unsigned nFlags) override
    {
        shown.push_back(strCaption + "|" + strText + "|" + std::to_string(nFlags));
        return IDOK;
    }
    std::vector<std::string> shown;
};

// A matching line is exactly the driver name, then any one separator character, then one digit.
// The '=' row shows the separator need not be a space, but it must be there.
TEST(DeviceEnv, OnlyALineTwoLongerThanTheDriverNameEndingInADigitMatches)
{
    struct Row {
        const char* table;
        int model;
    };
    // Worked trace: in the row whose first line ends in 'x', that line is rejected because its
    // last character is no digit. The second line is name, '=', '2', so the result is 2.
    const Row rows[] = {
        {"Qelta MX-5000 3\n", 3},
        {"Qelta MX-5000 3\r\n", 3},                          // the line end is not counted
        {"Qelta MX-5000 3", 3},                              // nor missing on the last line
        {"Qelta MX-5000 13\n", kUnknownModelType},           // two digits
        {"Qelta MX-50003\n", kUnknownModelType},             // digit right after the name
        {"Qelta MX-5000 x\nQelta MX-5000=2\n", 2},           // last character not a digit: next line
        {"Qelta MX-500 1\nQelta MX-5000 2\nQelta MX-5000 1\n", 2}, // the first match wins
        {"qelta mx-5000 3\n", kUnknownModelType},            // names compare exactly
        {"", kUnknownModelType},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FindModelType(row.table, "Qelta MX-5000"), row.model) << row.table;
    // An empty driver name never matches, even against a line that is exactly two characters long.
    EXPECT_EQ(FindModelType(" 3\n", ""), kUnknownModelType);
}

TEST(PrinterFacts, PortAndDriverComeFromTheSpoolerAndAnUnknownModelBecomesZero)
{
    // The scoped root gives each test its own directory tree. device.env is written under
    // root/prog, the folder later passed to AskPrinter.
    qelta::test::ScopedStateRoot root;
    const auto spooler = platform::RecordingSpooler::install("Fax");
    spooler->addPrinter("Fax", "socket://192.0.2.7:9100");
    spooler->setMakeAndModel("Fax", "Qelta MX-5000");
    // "Plain" gets neither a port nor a make-and-model, and "Missing" is never added; both expect
    // empty strings and model 0.
    spooler->addPrinter("Plain");
    qelta::test::writeTextFile(root.path() + "/prog/device.env", "Qelta MX-4000 1\r\nQelta MX-5000 3\r\n");
    RecordingPrompter prompter;

    struct Row {
        const char* printer;
        const char* port;
        const char* driver;
        int model;
    };
    const Row rows[] = {
        {"Fax", "socket://192.0.2.7:9100", "Qelta MX-5000", 3},
        {"Plain", "", "", 0},
        {"Missing", "", "", 0},
    };
    for (const Row& row : rows) {
        CPSMainuiLogic sheet;
        sheet.AskPrinter(row.printer, root.path() + "/prog");
        // AskPrinter only starts the lookup, so the facts count as unknown until WaitForPrinter
        // has run. WaitForPrinter gets the prompter for any message it needs to show.
        EXPECT_FALSE(sheet.PrinterKnown());
        sheet.WaitForPrinter(prompter);
        EXPECT_TRUE(sheet.PrinterKnown());
        EXPECT_EQ(sheet.m_strPrinter, row.printer);
        EXPECT_EQ(sheet.m_strPortName, row.port);
        EXPECT_EQ(sheet.m_strDriverName, row.driver);
        // FindModelType reports kUnknownModelType for no match, but the sheet stores 0 in its
        // place.
        EXPECT_EQ(sheet.m_nModelType, row.model) << row.printer;
    }
    // Now "Plain" has a driver name, but the folder passed has no device.env, so the model still
    // comes out as 0.
    spooler->setMakeAndModel("Plain", "Qelta MX-4000");
    CPSMainuiLogic noTable;
    noTable.AskPrinter("Plain", root.path() + "/elsewhere");
    noTable.WaitForPrinter(prompter);
    EXPECT_EQ(noTable.m_strDriverName, "Qelta MX-4000");
    EXPECT_EQ(noTable.m_nModelType, 0);
    // None of the lookups above may show a message.
    EXPECT_TRUE(prompter.shown.empty());
    platform::setSpooler(nullptr);
}

TEST(PrinterChoice, TheUserDefinedPrinterIsUsedOnlyWhenSetAndKnown)
{
    qelta::test::ScopedStateRoot root;
    const auto spooler = platform::RecordingSpooler::install("Office");
    spooler->addPrinter("FromDriver", "socket://192.0.2.9:9100");
    const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    int refused = 0;
    // Wraps ChoosePrinter for the command-line printer. The callback counts how often a stored
    // printer was refused.
    const auto chosen = [&] { return ChoosePrinter("FromDriver", [&] { ++refused; }).strPrinter; };

    EXPECT_EQ(chosen(), "FromDriver"); // nothing stored
    user.WriteString(kProductSubkey, kUserDefinedPrinterValue, "Office");
    EXPECT_EQ(chosen(), "FromDriver"); // stored but not in use
    // The stored printer is used only once the use flag is 1 and the name is a printer the spooler
    // knows.
    user.WriteDword(kProductSubkey, kUseUserDefinedPrinterValue, 1);
    EXPECT_EQ(chosen(), "Office");
    EXPECT_EQ(refused, 0);
    // With the flag set, an empty stored name is refused once and the command-line printer is
    // used; the check below shows an empty name is not a valid printer.
    user.WriteString(kProductSubkey, kUserDefinedPrinterValue, "");
    EXPECT_EQ(chosen(), "FromDriver");
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(DEVICELISTLIB_ValidPrinter(""), 0);

    // The sheet tells the user, and the job goes to the command line's printer with its facts.
    user.WriteString(kProductSubkey, kUserDefinedPrinterValue, "Gone");
    RecordingPrompter prompter;
    CPSMainuiLogic sheet;
    // "Gone" is unknown to the spooler, so the sheet falls back to "FromDriver" and shows exactly
    // one message.
    sheet.AskPrinter("FromDriver", root.path());
    sheet.WaitForPrinter(prompter);
    EXPECT_EQ(sheet.m_strPrinter, "FromDriver");
    EXPECT_EQ(sheet.m_strPortName, "socket://192.0.2.9:9100");
    ASSERT_EQ(prompter.shown.size(), 1u);
    // The expected string is in the caption|text|flags form that RecordingPrompter builds.
    EXPECT_EQ(prompter.shown[0], "Qelta Driver|Your defined network printer driver cannot be used now.\n"
                                 "Instead, local printer driver is used.|48");
    platform::setSpooler(nullptr);
}

TEST(ModelType, PictureAndDestinationLimit)
{
    // Entry i of each array is the expected value for model type i. Model 99 gets the same picture
    // as model 4.
    const int pictures[] = {154, 153, 149, 151, 155};
    const int limits[] = {300, 200, 200, 500, 200};
    for (int model = 0; model < 5; ++model) {
        EXPECT_EQ(ModelPictureFor(model), pictures[model]);
        EXPECT_EQ(DestinationLimitFor(model), limits[model]);
    }
    EXPECT_EQ(ModelPictureFor(99), 155);
}

TEST(HelpMap, PagesMapToTheirTopics)
{
    // Page ids are 0x20000 plus a page number. Page 109 and the bare id 107, which lacks the
    // offset, both map to 131200.
    EXPECT_EQ(HelpTopicFor(0x20000 + 107), 131201u);
    EXPECT_EQ(HelpTopicFor(0x20000 + 110), 131202u);
    EXPECT_EQ(HelpTopicFor(0x20000 + 121), 131203u);
    EXPECT_EQ(HelpTopicFor(0x20000 + 111), 131204u);
    EXPECT_EQ(HelpTopicFor(0x20000 + 108), 131205u);
    EXPECT_EQ(HelpTopicFor(0x20000 + 109), 131200u);
    EXPECT_EQ(HelpTopicFor(107), 131200u);
}

} // namespace
