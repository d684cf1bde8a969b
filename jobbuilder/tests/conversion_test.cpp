// Conversion before sending: the paper each page size is sent on, and the page-by-page conversion
// through the imaging and conversion libraries.
#include "common/work_files.h"
#include "jobbuilder/conversion.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/tests/support/test_support.h"
#include "jobbuilder/tests/support/job_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using jobtest::readTiff;
using jobtest::writeFaxTiff;

// At 200 dpi the widths 1728, 2048 and 2432 give A4, B4 and A3, and one pixel past a width moves
// to the next paper, as 1729 gives B4. At 400 dpi the widths double, so 3457, one past 2 x 1728,
// also gives B4. A resolution of 0 gives A4.
TEST(PaperFromSize, FollowsTheFaxWidths)
{
    EXPECT_STREQ(PaperFromSize(1728, 2292, 200), "A4");
    EXPECT_STREQ(PaperFromSize(2048, 2867, 200), "B4");
    EXPECT_STREQ(PaperFromSize(2432, 3437, 200), "A3");
    EXPECT_STREQ(PaperFromSize(3000, 1700, 200), "A4R");
    EXPECT_STREQ(PaperFromSize(3000, 2432, 200), "A4");
    EXPECT_STREQ(PaperFromSize(1729, 100, 200), "B4");
    EXPECT_STREQ(PaperFromSize(3457, 100, 400), "B4");
    EXPECT_STREQ(PaperFromSize(4865, 4863, 400), "A4R");
    EXPECT_STREQ(PaperFromSize(5000, 9000, 300), "A4");
    EXPECT_STREQ(PaperFromSize(100, 100, 0), "A4");
}

class ConvertBeforeSendingTest : public ::testing::Test {
protected:
    // Lists every file in the work folder; the tests use it to check that only the converted
    // result, or nothing, is left behind.
    std::vector<std::string> tempFiles() const
    {
        return platform::listFiles(*WorkFolder(), "*");
    }

    qelta::test::ScopedStateRoot root_;
    // One imaging binding, acquired once and held for the fixture's life; each conversion is given
    // both bindings.
    std::shared_ptr<CImagingBinding> imaging_ = CImagingBinding::Acquire();
    CConversionBinding conversion_;
};

TEST_F(ConvertBeforeSendingTest, PagesKeepTheirOrderAndGetTheirOwnPaper)
{
    const std::string image = root_.path() + "/mixed.tif";
    // An A4 page, a B4 page and a narrow page that is padded to the A4 line.
    writeFaxTiff(image, {1728, 2048, 1000, 1728});
    // The first option field is the paper and the second the compression, as the failure test's
    // messages name them; the last two are the resolutions.
    const auto converted = ConvertBeforeSending(*imaging_, conversion_, {3, 0, 200, 200}, image);
    ASSERT_TRUE(converted);
    const auto source = readTiff(image);
    const auto pages = readTiff(*converted);
    ASSERT_EQ(pages.size(), 4u);
    const uint32_t widths[] = {1728, 2048, 1728, 1728};
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].width, widths[i]) << i;
        // The third page, 1000 pixels wide, is padded to 1728, so only its width is checked and
        // not its bits.
        if (i != 2) {
            EXPECT_TRUE(pages[i].bits == source[i].bits) << i;
        }
    }
    // Only the result stays, and it is a file of its own.
    EXPECT_EQ(tempFiles(), std::vector<std::string>{platform::fileNameOf(*converted)});
    // The result is a file of its own, not the image's name with .TMP added.
    EXPECT_NE(*converted, image + ".TMP");
    ::unlink(converted->c_str());

    const std::string single = root_.path() + "/single.tif";
    writeFaxTiff(single, 1);
    // A one-page image with compression 2 keeps its single page and its bits.
    const auto one = ConvertBeforeSending(*imaging_, conversion_, {3, 2, 200, 200}, single);
    ASSERT_TRUE(one);
    const auto alone = readTiff(*one);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(alone[0].bits == readTiff(single).at(0).bits);
}

TEST_F(ConvertBeforeSendingTest, FailuresLeaveNoFiles)
{
    const std::string image = root_.path() + "/scan.tif";
    writeFaxTiff(image, 2);
    qelta::test::writeTextFile(root_.path() + "/text.tif", "not an image");
    EXPECT_FALSE(ConvertBeforeSending(*imaging_, conversion_, {3, 3, 200, 200}, image)) << "no such compression";
    EXPECT_FALSE(ConvertBeforeSending(*imaging_, conversion_, {17, 0, 200, 200}, image)) << "no such paper";
    // A file that is not an image fails just as a bad option does.
    EXPECT_FALSE(ConvertBeforeSending(*imaging_, conversion_, {3, 0, 200, 200}, root_.path() + "/text.tif"));
    EXPECT_FALSE(ConvertBeforeSending(*imaging_, conversion_, {3, 0, 0, 0}, image)) << "the library refuses 0 dpi";
    // No failure, whatever its cause, leaves a file in the work folder.
    EXPECT_TRUE(tempFiles().empty());
}
