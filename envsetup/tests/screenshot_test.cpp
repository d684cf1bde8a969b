// Saves both pages of the sheet, with sample settings and printers, to screenshots/ in the build
// folder ("envsetup-header-setting.png", "envsetup-printer-setting.png").
#include "common/prompter.h"
#include "common/registry_helper.h"
#include "devicelist/devicelist.h"
#include "envsetup/app/envsetup_sheet.h"
#include "envsetup/tests/envsetup_test_support.h"
#include "platform/files.h"
#include "platform/tests/support/recording_spooler.h"
#include "platform/tests/support/test_support.h"

#include <QCoreApplication>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Two printers are installed, one of them stored as the user's printer, along with sender texts;
// each tab is then grabbed once its content is there.
TEST(EnvsetupScreenshots, BothPagesAreSaved)
{
    qelta::test::ScopedStateRoot root;
    const auto spooler = platform::RecordingSpooler::install("Qelta Fax");
    spooler->setMakeAndModel("Qelta Fax", "Qelta MX-5000 Fax");
    // The location holds a ":", and only the first two ":" of an entry split it, so this row shows
    // the whole location.
    spooler->setPlace("Qelta Fax", "Floor 3: east wing");
    spooler->addPrinter("Lab Printer");
    spooler->setMakeAndModel("Lab Printer", "Generic PCL Laser");
    spooler->setPlace("Lab Printer", "Room 10");
    // The page lists what the last update left, so the update is done before the sheet opens.
    ASSERT_EQ(DEVICELISTLIB_UpdatePrinterList(nullptr), 1);
    // With the check box set and this printer stored, the printer page opens enabled with the
    // "Qelta Fax" row checked.
    DEVICELISTLIB_SetIsUseUserDefinedPrinter(1);
    DEVICELISTLIB_SetUserDefinedPrinter("Qelta Fax");
    const CRegistryHelper user(HKEY_CURRENT_USER, kProductKeyPrefix);
    user.WriteString(kProductSubkey, kHeaderUserNameValue, "Ann Example");
    user.WriteString(kProductSubkey, kHeaderTelNumberValue, "+1 555 0100");

    envsetup_test::NoQuestions prompter;
    CEnvsetupDlg sheet(prompter);
    sheet.show();
    ASSERT_TRUE(platform::createDirectories(QELTA_SCREENSHOT_DIR));
    auto* tabs = sheet.findChild<QTabWidget*>();
    for (const auto& [index, name] : {std::pair{0, "header-setting"}, std::pair{1, "printer-setting"}}) {
        tabs->setCurrentIndex(index);
        // Letting the tab change run is what makes the printer page ask the print system for the
        // first time.
        QCoreApplication::processEvents();
        // Waiting blocks until an event arrives, so the loop ends once the answer is taken; a grab
        // before then would show the asking note instead of the rows.
        while (sheet.Logic().m_Printer.IsAsking()) // the printer list comes from the print system's thread
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::string path = std::string(QELTA_SCREENSHOT_DIR) + "/envsetup-" + name + ".png";
        EXPECT_TRUE(sheet.grab().save(QString::fromStdString(path))) << path;
        EXPECT_TRUE(platform::pathExists(path)) << path;
    }
}

} // namespace
