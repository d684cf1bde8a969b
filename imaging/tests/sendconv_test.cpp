/*
 * Tests the fax page converter through its exported calls: each test writes source TIFF pages into
 * a temporary folder, runs SENDCONVLIB_Convert or SENDCONVLIB_Combine, and reads the result back
 * with readTiff to check coding, size, resolution, orientation and every pixel. The SendConv
 * fixture wraps the convert call with defaults and keeps the work area the library writes its
 * message into, so a test can read that text after the call. Refused calls are checked to leave
 * the destination and the folder as they were. The last test binds the entries by name from the
 * shared library.
 */
#include "imaging/sendconvlib.h"
#include "imaging/tests/tiff_pages_support.h"
#include "platform/library.h"

#include <cstring>

using namespace imaging_test;

namespace {

class SendConv : public TempFolder {
protected:
    // Defaults are A4 paper, MMR coding and 200 x 200 dpi, which most tests keep. The work area is
    // filled with 'x' first, so after the call it holds only what the library wrote;
    // RefusedCallsLeaveTheDestination relies on this to see an empty string on success.
    int convert(const std::string& src, const std::string& dst, const char* paper = "A4",
                const char* compression = "MMR", unsigned long xres = 200, unsigned long yres = 200)
    {
        std::memset(work_, 'x', sizeof work_);
        return SENDCONVLIB_Convert(src.c_str(), dst.c_str(), paper, compression, xres, yres, work_, 0);
    }

    // The single page of a converted file.
    static ReadPage onlyPage(const std::string& file)
    {
        // A file with no pages, or more than one, fails the check. An empty file still returns an
        // empty ReadPage, so later checks fail instead of indexing past the end.
        auto pages = readTiff(file);
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? ReadPage{} : pages[0];
    }

    // Receives the library's message on each call; it is not cleared between calls except by the
    // fill in convert.
    char work_[SENDCONV_WORK_AREA];
};

// Returns true when no pixel is black at or right of the column, in every row. It is also true
// when the column is at or past the width, because the inner loop then never runs. The tests use
// it to check the white padding of narrower pages.
bool whiteFrom(const Bits& bits, uint32_t column)
{
    for (uint32_t y = 0; y < bits.height; ++y)
        for (uint32_t x = column; x < bits.width; ++x)
            if (bits.at(x, y))
                return false;
    return true;
}

} // namespace

// Two pages go through each coding name and must decode to the source bits. The lower-case "mr" is
// accepted and gives Group 3 with the 2D option, while "MH" gives Group 3 with no options.
TEST_F(SendConv, FaxCompressionsKeepEveryPixel)
{
    const std::vector<Bits> source = {Bits::pattern(1728, 120, 1), Bits::pattern(1728, 90, 2)};
    writeBilevel(path("src.tif"), source);
    struct Case {
        const char* name;
        uint16_t tag;
        uint32_t group3;
    };
    for (const Case c : {Case{"MMR", COMPRESSION_CCITTFAX4, 0}, {"MH", COMPRESSION_CCITTFAX3, 0},
                         {"mr", COMPRESSION_CCITTFAX3, GROUP3OPT_2DENCODING}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(convert(path("src.tif"), path("fax.tif"), "A4", c.name), SENDCONV_OK) << work_;
        const auto pages = readTiff(path("fax.tif"));
        ASSERT_EQ(pages.size(), 2u);
        for (size_t i = 0; i < pages.size(); ++i) {
            EXPECT_EQ(pages[i].compression, c.tag);
            EXPECT_EQ(pages[i].group3Options, c.group3);
            EXPECT_EQ(pages[i].photometric, PHOTOMETRIC_MINISWHITE);
            EXPECT_FLOAT_EQ(pages[i].xDpi, 200);
            EXPECT_FLOAT_EQ(pages[i].yDpi, 200);
            // Page numbers count from zero, and every page carries the total of two.
            EXPECT_EQ(pages[i].pageNumber, i);
            EXPECT_EQ(pages[i].pageTotal, 2);
            EXPECT_TRUE(pages[i].bits == source[i]);
        }
    }
    // Only the source and the output remain, with no work files left beside them.
    EXPECT_EQ(entries(), (std::vector<std::string>{"fax.tif", "src.tif"}));
}

// The line a page goes out on is the device's: 1728, 2048 or 2432 pels at 8 pels a millimetre
// whichever of 200, 203 or 204 dpi names it, twice that at 16, in proportion elsewhere. A narrower
// page is padded with white and keeps its pixels, a wider one is brought down keeping its aspect.
TEST_F(SendConv, PagesMeetTheDevicesLineOfThePaper)
{
    // Builds a source format, Group 4 unless another coding is given, so cases can vary the source
    // resolution.
    auto at = [](float x, float y, uint16_t compression = COMPRESSION_CCITTFAX4) {
        return PageFormat{compression, x, y};
    };
    struct Case {
        const char* name;
        uint32_t width, height;
        PageFormat format;
        const char* paper;
        unsigned long xres, yres;
        uint32_t outWidth, outHeight;
        // When false, the page was scaled or resized, and the pixel comparison below is skipped.
        bool kept; // the source's pixels at the left, white beyond
    };
    // Worked sizes for scaled cases. "B4 on A4" brings 2048 down to 1728, scaling 400 rows by
    // 1728/2048 to 337.5, which becomes 338. "wider at 200" halves 3456 x 200 to 1728 x 100. "200
    // to 300" multiplies 1728 x 50 by 1.5 to give 2592 x 75.
    const Case cases[] = {
        {"A4 at 204 x 196, coded as asked", 1728, 300, at(204, 196), "A4", 204, 196, 1728, 300, true},
        {"A4 at 204 x 196, PackBits", 1728, 300, at(204, 196, COMPRESSION_PACKBITS), "A4", 204, 196, 1728, 300, true},
        {"A4 at 204 x 98, G3", 1728, 150, at(204, 98, COMPRESSION_CCITTFAX3), "A4", 204, 98, 1728, 150, true},
        {"narrower at 204", 1686, 300, at(204, 196, COMPRESSION_PACKBITS), "A4", 204, 196, 1728, 300, true},
        {"B4 at 204", 2048, 300, at(204, 196), "B4", 204, 196, 2048, 300, true},
        {"A3 at 203", 2432, 200, at(203, 196), "11x17", 203, 196, 2432, 200, true},
        {"B4 on A4 at 204", 2048, 400, at(204, 196), "A4", 204, 196, 1728, 338, false},
        {"A4 at 408 x 391", 3456, 300, at(408, 391), "A4", 408, 391, 3456, 300, true},
        {"B4 at 406", 4096, 200, at(406, 391), "B4", 406, 391, 4096, 200, true},
        {"A3 at 408", 4864, 100, at(408, 391), "8K", 408, 391, 4864, 100, true},
        {"at 204, 200 asked", 1728, 196, at(204, 196), "A4", 200, 196, 1728, 196, true},
        {"at 200, 204 asked", 1728, 400, at(200, 200), "A4", 204, 196, 1728, 392, false},
        {"none, 204 asked", 1728, 100, at(0, 0), "A4", 204, 196, 1728, 100, true},
        {"narrower at 200", 1000, 80, at(200, 200), "A4", 200, 200, 1728, 80, true},
        {"narrower on B4", 1000, 80, at(200, 200), "B4", 200, 200, 2048, 80, true},
        {"narrower on 11x17", 1000, 80, at(200, 200), "11x17", 200, 200, 2432, 80, true},
        {"200 to 400", 1728, 50, at(200, 200), "A4", 400, 400, 3456, 100, false},
        {"200 to 300", 1728, 50, at(200, 200), "A4", 300, 300, 2592, 75, false},
        {"B4, 200 to 300", 2048, 40, at(200, 200), "B4", 300, 300, 3072, 60, false},
        {"wider at 200", 3456, 200, at(200, 200), "A4", 200, 200, 1728, 100, false},
        {"204 to 100", 1728, 100, at(204, 196), "A4", 100, 98, 864, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern is seeded with the width, so each case has different pixels.
        const Bits source = Bits::pattern(c.width, c.height, c.width);
        writeBilevel(path("src.tif"), {source}, c.format);
        ASSERT_EQ(convert(path("src.tif"), path("fax.tif"), c.paper, "MMR", c.xres, c.yres), SENDCONV_OK) << work_;
        const ReadPage page = onlyPage(path("fax.tif"));
        ASSERT_EQ(page.width, c.outWidth);
        EXPECT_EQ(page.height, c.outHeight);
        EXPECT_FLOAT_EQ(page.xDpi, static_cast<float>(c.xres));
        EXPECT_FLOAT_EQ(page.yDpi, static_cast<float>(c.yres));
        // Kept cases also need an unchanged height. For example, "narrower at 204" keeps its 1686
        // columns and must be white in columns 1686 to 1727 of the 1728.
        if (!c.kept || page.height != c.height)
            continue;
        EXPECT_TRUE(whiteFrom(page.bits, c.width));
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                ASSERT_EQ(page.bits.at(x, y), source.at(x, y)) << x << "," << y;
    }

    // Grey and colour pages meet the same line.
    std::vector<uint8_t> grey(size_t{1686} * 8, 90);
    // A uniform grey of 90 thresholds to black. Column 1685 is therefore black and the padding
    // from 1686 is white.
    writeContone(path("grey.tif"), 1686, 8, 1, grey, 204);
    ASSERT_EQ(convert(path("grey.tif"), path("fax.tif"), "A4", "MMR", 204, 196), SENDCONV_OK) << work_;
    const ReadPage page = onlyPage(path("fax.tif"));
    EXPECT_EQ(page.width, 1728u);
    EXPECT_TRUE(page.bits.at(1685, 0) && whiteFrom(page.bits, 1686));
}

// Halving 200 rows to 100 puts source rows 100 and 101 into output row 50. A black row 101 must
// survive, so the reduction keeps black from either row rather than taking one. The vertical line
// at x 777 must stay on all 100 rows.
TEST_F(SendConv, LowerResolutionKeepsThinLines)
{
    Bits bits(1728, 200);
    for (uint32_t x = 0; x < 1728; ++x)
        bits.set(x, 101); // one row, on the row that halving drops when it merely samples
    for (uint32_t y = 0; y < 200; ++y)
        bits.set(777, y);
    writeBilevel(path("src.tif"), {bits});
    ASSERT_EQ(convert(path("src.tif"), path("fax.tif"), "A4", "MH", 200, 100), SENDCONV_OK) << work_;
    const ReadPage page = onlyPage(path("fax.tif"));
    ASSERT_EQ(page.width, 1728u);
    ASSERT_EQ(page.height, 100u);
    EXPECT_FLOAT_EQ(page.yDpi, 100);
    for (uint32_t x = 0; x < 1728; ++x)
        ASSERT_TRUE(page.bits.at(x, 50)) << x;
    for (uint32_t y = 0; y < 100; ++y) {
        ASSERT_TRUE(page.bits.at(777, y)) << y;
        // Column 778 is black only where the horizontal line crosses it, so the width is not
        // smeared.
        ASSERT_EQ(page.bits.at(778, y), y == 50) << y;
    }
}

// On A4R a 300 x 200 landscape page turns a quarter to the left. Pixel (10, 5) lands at (5, 300 -
// 1 - 10) = (5, 289), and the 200 columns are padded to 1728.
TEST_F(SendConv, RotatedPapersTurnLandscapePages)
{
    Bits landscape(300, 200);
    landscape.set(10, 5); // near the top left corner
    writeBilevel(path("land.tif"), {landscape});

    ASSERT_EQ(convert(path("land.tif"), path("turned.tif"), "A4R"), SENDCONV_OK) << work_;
    ReadPage page = onlyPage(path("turned.tif"));
    ASSERT_EQ(page.width, 1728u);
    ASSERT_EQ(page.height, 300u);
    // A quarter to the left: the top edge becomes the left edge.
    EXPECT_TRUE(page.bits.at(5, 289));
    // Exactly one black pixel: the turn neither duplicates nor loses the dot.
    EXPECT_EQ(std::count(page.bits.black.begin(), page.bits.black.end(), 1), 1);

    // On plain A4 the same page is not turned: it stays 200 tall with the dot where it was.
    ASSERT_EQ(convert(path("land.tif"), path("kept.tif"), "A4"), SENDCONV_OK);
    page = onlyPage(path("kept.tif"));
    EXPECT_EQ(page.height, 200u);
    EXPECT_TRUE(page.bits.at(10, 5));

    // Portrait pages stay as they are.
    writeBilevel(path("portrait.tif"), {Bits::pattern(200, 300)});
    // A portrait page, taller than wide, is not turned even on A4R.
    ASSERT_EQ(convert(path("portrait.tif"), path("portrait-fax.tif"), "A4R"), SENDCONV_OK);
    EXPECT_EQ(onlyPage(path("portrait-fax.tif")).height, 300u);
}

// A page stored mirrored or turned goes out as its Orientation shows it, as the same fax page as the
// page it shows stored upright; its turn comes before the fitting to the paper. A 204 x 98 page
// turned a quarter keeps its proportions: its sides and resolutions change places.
TEST_F(SendConv, PagesGoOutAsTheirOrientationShowsThem)
{
    const Bits stored = Bits::pattern(700, 300, 5);
    std::vector<uint8_t> colour;
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 40; ++x)
            for (const uint8_t v : {static_cast<uint8_t>(x * 6), static_cast<uint8_t>(y * 20), uint8_t{90}})
                colour.push_back(v);
    for (uint16_t orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        // TIFF orientations 5 to 8 swap rows and columns, so the upright reference gets swapped
        // sides and swapped resolutions.
        const bool across = orientation >= 5;
        writeBilevel(path("src.tif"), {stored}, {COMPRESSION_CCITTFAX4, 204, 98, PHOTOMETRIC_MINISWHITE, orientation});
        // The reference is the page as its Orientation shows it, stored upright, so both
        // conversions must give identical bits.
        writeBilevel(path("upright.tif"), {shownAs(stored, orientation)},
                     {COMPRESSION_CCITTFAX4, across ? 98.f : 204.f, across ? 204.f : 98.f});
        for (const char* paper : {"A4", "A4R"}) {
            SCOPED_TRACE(paper);
            ASSERT_EQ(convert(path("src.tif"), path("fax.tif"), paper, "MMR", 204, 98), SENDCONV_OK) << work_;
            ASSERT_EQ(convert(path("upright.tif"), path("expected.tif"), paper, "MMR", 204, 98), SENDCONV_OK);
            const ReadPage page = onlyPage(path("fax.tif"));
            EXPECT_TRUE(page.bits == onlyPage(path("expected.tif")).bits);
            EXPECT_EQ(page.orientation, ORIENTATION_TOPLEFT);
            // 300 columns at 98 dpi become 624 at 204, 700 rows at 204 dpi 336 at 98.
            if (across && paper == std::string("A4")) {
                EXPECT_EQ(page.height, 336u);
                EXPECT_TRUE(whiteFrom(page.bits, 624) && !whiteFrom(page.bits, 623));
            }
        }

        // Colour pages through the same turn.
        writeContone(path("colour.tif"), 40, 12, 3, colour, 200, COMPRESSION_LZW, orientation);
        std::vector<uint8_t> shown(colour.size());
        for (uint32_t y = 0; y < 12; ++y)
            for (uint32_t x = 0; x < 40; ++x) {
                // Maps each stored pixel to its place as shown. The reference rows are 12 wide
                // when the axes swap and 40 otherwise.
                const Shown at = shownAt(orientation, 40, 12, x, y);
                std::copy_n(colour.begin() + (y * 40 + x) * 3, 3, shown.begin() + (at.y * (across ? 12 : 40) + at.x) * 3);
            }
        writeContone(path("colour-upright.tif"), across ? 12 : 40, across ? 40 : 12, 3, shown);
        ASSERT_EQ(convert(path("colour.tif"), path("fax.tif")), SENDCONV_OK) << work_;
        ASSERT_EQ(convert(path("colour-upright.tif"), path("expected.tif")), SENDCONV_OK);
        EXPECT_TRUE(onlyPage(path("fax.tif")).bits == onlyPage(path("expected.tif")).bits);
    }
}

// Each RGB pixel is (v, v + 20, v - 30) and each grey pixel is v. With v at 100 on the left and
// 160 on the right, the left must threshold black and the right white in both files.
TEST_F(SendConv, GreyAndColourBecomeBilevel)
{
    // Left half dark, right half light.
    std::vector<uint8_t> rgb, grey;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 64; ++x) {
            const uint8_t v = x < 32 ? 100 : 160;
            rgb.insert(rgb.end(), {v, static_cast<uint8_t>(v + 20), static_cast<uint8_t>(v - 30)});
            grey.push_back(v);
        }
    writeContone(path("rgb.tif"), 64, 16, 3, rgb);
    writeContone(path("grey.tif"), 64, 16, 1, grey);
    for (const char* name : {"rgb.tif", "grey.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(convert(path(name), path("fax.tif")), SENDCONV_OK) << work_;
        const ReadPage page = onlyPage(path("fax.tif"));
        ASSERT_EQ(page.bitsPerSample, 1);
        ASSERT_EQ(page.width, 1728u);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 64; ++x)
                ASSERT_EQ(page.bits.at(x, y), x < 32) << x << "," << y;
        // Columns 32 to 1727 hold nothing black, the padding included.
        EXPECT_TRUE(whiteFrom(page.bits, 32));
    }
}

// Argument refusals cover an unknown paper, an unknown coding, a null paper, a zero resolution and
// an empty destination, and the message names the bad paper. Source refusals cover a missing file,
// one cut 20 bytes short, and a missing file with a null work area. None of these touch "dst.tif"
// or add files to the folder.
TEST_F(SendConv, RefusedCallsLeaveTheDestination)
{
    writeBilevel(path("src.tif"), {Bits::pattern(100, 10)});
    writeBytes(path("dst.tif"), "earlier");
    EXPECT_EQ(convert(path("src.tif"), path("dst.tif"), "A6"), SENDCONV_E_ARGUMENT);
    EXPECT_NE(std::strstr(work_, "A6"), nullptr) << work_;
    EXPECT_EQ(convert(path("src.tif"), path("dst.tif"), "A4", "JBIG"), SENDCONV_E_ARGUMENT);
    EXPECT_EQ(convert(path("src.tif"), path("dst.tif"), nullptr), SENDCONV_E_ARGUMENT);
    EXPECT_EQ(convert(path("src.tif"), path("dst.tif"), "A4", "MMR", 0, 200), SENDCONV_E_ARGUMENT);
    EXPECT_EQ(convert(path("src.tif"), "", "A4"), SENDCONV_E_ARGUMENT);

    EXPECT_EQ(convert(path("missing.tif"), path("dst.tif")), SENDCONV_E_SOURCE);
    EXPECT_NE(std::strstr(work_, "missing.tif"), nullptr) << work_;
    // The message is terminated within the work area.
    EXPECT_LT(std::strlen(work_), size_t{SENDCONV_WORK_AREA});
    const std::string source = readBytes(path("src.tif"));
    writeBytes(path("cut.tif"), source.substr(0, source.size() - 20));
    EXPECT_EQ(convert(path("cut.tif"), path("dst.tif")), SENDCONV_E_SOURCE);
    EXPECT_EQ(SENDCONVLIB_Convert(path("missing.tif").c_str(), path("dst.tif").c_str(), "A4", "MMR", 200, 200,
                                  nullptr, 0),
              SENDCONV_E_SOURCE);

    EXPECT_EQ(readBytes(path("dst.tif")), "earlier");
    EXPECT_EQ(entries(), (std::vector<std::string>{"cut.tif", "dst.tif", "src.tif"}));

    ASSERT_EQ(convert(path("src.tif"), path("dst.tif")), SENDCONV_OK);
    // A successful call leaves the work area holding an empty string.
    EXPECT_STREQ(work_, "");
}

// Combine takes the new page, the existing file and the output, and writes the existing pages
// followed by the new one. Chaining two calls builds p0, p1, p2 in order, each page keeping its
// own coding.
TEST_F(SendConv, CombineGrowsThePageFileInOrder)
{
    std::vector<Bits> bits;
    for (uint32_t i = 0; i < 3; ++i) {
        bits.push_back(Bits::pattern(1728, 60 + i * 10, i));
        writeBilevel(path("src" + std::to_string(i) + ".tif"), {bits[i]});
        ASSERT_EQ(convert(path("src" + std::to_string(i) + ".tif"), path("p" + std::to_string(i) + ".tif"), "A4",
                          i == 1 ? "MR" : "MMR"),
                  SENDCONV_OK);
    }
    // As the job builder does: each call adds one page to the file of the call before.
    ASSERT_EQ(SENDCONVLIB_Combine(path("p1.tif").c_str(), path("p0.tif").c_str(), path("out1.tif").c_str()),
              SENDCONV_OK);
    const std::string two = readBytes(path("out1.tif"));
    ASSERT_EQ(SENDCONVLIB_Combine(path("p2.tif").c_str(), path("out1.tif").c_str(), path("out2.tif").c_str()),
              SENDCONV_OK);
    // The earlier pages were not written again.
    const std::string three = readBytes(path("out2.tif"));
    EXPECT_GT(three.size(), two.size());
    // At most four bytes of the two-page file differ in the three-page one, so the earlier pages
    // stay where they were and only the new page is added.
    EXPECT_LE(differingBytes(two, three), 4u);

    const auto pages = readTiff(path("out2.tif"));
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].bits == bits[i]) << i;
        EXPECT_EQ(pages[i].pageNumber, i);
        EXPECT_FLOAT_EQ(pages[i].yDpi, 200);
    }
    EXPECT_EQ(pages[1].compression, COMPRESSION_CCITTFAX3);
    EXPECT_EQ(pages[1].group3Options, uint32_t{GROUP3OPT_2DENCODING});
    EXPECT_EQ(pages[2].compression, COMPRESSION_CCITTFAX4);

    // Refusals leave everything as it was.
    EXPECT_EQ(SENDCONVLIB_Combine(path("missing.tif").c_str(), path("out2.tif").c_str(), path("out3.tif").c_str()),
              SENDCONV_E_SOURCE);
    // src9.tif was never written, so the existing file is missing.
    EXPECT_EQ(SENDCONVLIB_Combine(path("p2.tif").c_str(), path("src9.tif").c_str(), path("out3.tif").c_str()),
              SENDCONV_E_SOURCE);
    writeBytes(path("text.tif"), "no picture");
    EXPECT_EQ(SENDCONVLIB_Combine(path("p2.tif").c_str(), path("text.tif").c_str(), path("out3.tif").c_str()),
              SENDCONV_E_SOURCE);
    EXPECT_EQ(SENDCONVLIB_Combine(nullptr, path("out2.tif").c_str(), path("out3.tif").c_str()),
              SENDCONV_E_ARGUMENT);
    // After the refusals, the earlier output and the non-picture file are unchanged, out3 was
    // never made, and no ".tmp" file remains.
    EXPECT_EQ(readBytes(path("out2.tif")), three);
    EXPECT_EQ(readBytes(path("text.tif")), "no picture");
    EXPECT_FALSE(fs::exists(path("out3.tif")));
    for (const auto& name : entries())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// The library is loaded under its DLL name and its entries are looked up by string, as the job
// builder binds them. Send is present but answers unsupported, and a mangled page-module symbol
// must not be visible.
TEST_F(SendConv, BoundByNameAsTheJobBuilderDoes)
{
    const auto library = platform::Library::load("sendconvlib.dll");
    ASSERT_TRUE(library) << platform::Library::lastError();
    const auto send = library->function<SENDCONVLIB_SendFn>("SENDCONVLIB_Send");
    ASSERT_TRUE(send);
    EXPECT_EQ(send("fax.tif", "printer"), SENDCONV_E_UNSUPPORTED);
    EXPECT_TRUE(library->function<SENDCONVLIB_ConvertFn>("SENDCONVLIB_Convert"));
    EXPECT_TRUE(library->function<SENDCONVLIB_CombineFn>("SENDCONVLIB_Combine"));
    // Nothing of the page module is exported.
    EXPECT_FALSE(library->symbol("_ZN5qelta7imaging9thresholdERKNS0_4PageE"));
}
