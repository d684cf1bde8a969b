// The viewer's document on real page files: opening every type, link files, conversion, the save
// rules, failures that must leave files and the document as they were, and send registration.
#include "common/resource_locale.h"
#include "imaging/page_qimage.h"
#include "platform/endpoint.h"
#include "viewer/page_file_access.h"
#include "viewer/tests/viewer_test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

using namespace viewer_test;
namespace fs = std::filesystem;

// Every case opens into the same document, so a refused open is checked against whatever the
// previous successful case left. The last success in the table is the one-page PCX, which is why
// the final check expects one page. The message list is emptied before each open, so a success
// must report nothing and a refusal must report exactly its own code.
TEST_F(DocumentTest, EachTypeOpens)
{
    // A FAX and a PCX file made by the library from a BMP's page.
    const std::string bmp = writeBmp(path("one.bmp"));
    CPageImageArray source;
    bool busy = false;
    // ASSERT rather than EXPECT, because source[0] is used on the next lines and must exist; the
    // FAX and PCX files are then written from that one page's handle.
    ASSERT_EQ(ReadPages(bmp, source, PF_TYPE_BMP, 0, 1, 0, 0, busy), PF_OK);
    ASSERT_EQ(WritePages({source[0]->Handle()}, path("one.fax"), PF_TYPE_FAX, 0, 0, 0, busy), PF_OK);
    ASSERT_EQ(WritePages({source[0]->Handle()}, path("one.pcx"), PF_TYPE_PCX, 0, 0, 0, busy), PF_OK);
    // The DCX file holds four fixed leading bytes followed by 64 zero bytes and no page, so the
    // table expects it to be refused with PF_ERR_OPEN.
    qelta::test::writeTextFile(path("pages.dcx"), std::string("\xB1\x68\xDE\x3A", 4) + std::string(64, '\0'));

    struct Case {
        std::string file;
        // When pages is zero the open must fail and code is the only library message allowed;
        // otherwise code is unused and type and compression are what the document must report.
        int pages; // 0: refused with the code
        int type, compression, code;
    } cases[] = {
        {writeTiff(path("packbits.tif"), 3), 3, PF_TYPE_TIFF, PF_COMPRESSION_PACKBITS, 0},
        {writeTiff(path("g4.tif"), 2, COMPRESSION_CCITTFAX4), 2, PF_TYPE_TIFF, PF_COMPRESSION_G4, 0},
        {writeTiff(path("mh.tif"), 1, COMPRESSION_CCITTRLE), 1, PF_TYPE_TIFF, PF_COMPRESSION_MH, 0},
        {writeTiff(path("doc.TQD"), 2), 2, PF_TYPE_TIFF, PF_COMPRESSION_PACKBITS, 0},
        {bmp, 1, PF_TYPE_BMP, 0, 0},
        {path("one.fax"), 1, PF_TYPE_FAX, PF_COMPRESSION_MH, 0},
        {path("one.pcx"), 1, PF_TYPE_PCX, 0, 0},
        {path("pages.dcx"), 0, 0, 0, PF_ERR_OPEN},
        {path("missing.tif"), 0, 0, 0, PF_ERR_OPEN},
    };
    // Among the cases, doc.TQD shows that a file with an upper-case extension other than .tif
    // still opens as a PackBits TIFF.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LibraryMessages::codes().clear();
        const bool opened = document.OnOpenDocument(c.file);
        ASSERT_EQ(opened, c.pages > 0);
        if (!opened) {
            EXPECT_EQ(LibraryMessages::codes(), std::vector<int>{c.code});
            continue;
        }
        EXPECT_TRUE(LibraryMessages::codes().empty());
        EXPECT_EQ(document.PageCount(), c.pages);
        EXPECT_EQ(document.FormatType(), c.type);
        EXPECT_EQ(document.Compression(), c.compression);
        EXPECT_EQ(document.PathName(), c.file);
        // Title is the text after the last '/': for path("g4.tif") it is "g4.tif". With no slash,
        // rfind gives npos and npos + 1 wraps to 0, giving the whole name.
        EXPECT_EQ(document.Title(), c.file.substr(c.file.rfind('/') + 1));
        EXPECT_FALSE(document.IsModified());
        // The page view and the thumbnail view must each hold the document's page count once an
        // open succeeds.
        EXPECT_EQ(pages.state.GetPageCount(), c.pages);
        EXPECT_EQ(thumbs.state.GetPageCount(), c.pages);
        // The application remembers the opened file and its folder, which is dir_, the folder
        // path() builds names in.
        EXPECT_EQ(app.lastFile, c.file);
        EXPECT_EQ(app.lastDir, dir_.string());
        EXPECT_FALSE(app.busy);
    }
    EXPECT_EQ(document.PageCount(), 1) << "the failed opens left the last document";
}

// Pages stored mirrored or turned open as their TIFF Orientation shows them, and a save writes
// them as shown, with Orientation 1; a quarter turn swaps the sides and the resolutions.
TEST_F(DocumentTest, TurnedPagesShowAndSaveTheRightWayUp)
{
    const imaging_test::Bits stored = imaging_test::Bits::pattern(90, 40, 3);
    // Orientation 3 is a half turn, while 6 and 8 are among the TIFF orientations 5 to 8 that swap
    // rows and columns, so across is true only for 6 and 8.
    for (uint16_t orientation : {3, 6, 8}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const bool across = orientation >= 5;
        const std::string file = path("turned-" + std::to_string(orientation) + ".tif");
        // Two identical G3 pages at 204 by 98 dpi, min-is-white, each tagged with the orientation
        // under test.
        imaging_test::writeBilevel(file, {stored, stored},
                                   {COMPRESSION_CCITTFAX3, 204, 98, PHOTOMETRIC_MINISWHITE, orientation});
        ASSERT_TRUE(document.OnOpenDocument(file));
        ASSERT_EQ(document.PageCount(), 2);
        // The stored page is 90 by 40; for orientation 6 or 8 it must show as 40 wide and 90 high.
        EXPECT_EQ(document.Pages()[0]->Width(), across ? 40 : 90);
        EXPECT_EQ(document.Pages()[0]->Height(), across ? 90 : 40);

        const std::string saved = path("saved-" + std::to_string(orientation) + ".tif");
        ASSERT_TRUE(document.OnSaveDocument(saved));
        const auto pages = imaging_test::readTiff(saved);
        ASSERT_EQ(pages.size(), 2u);
        for (const auto& page : pages) {
            EXPECT_EQ(page.orientation, ORIENTATION_TOPLEFT);
            // shownAs gives the bits as they appear on screen; the saved pixels must equal them,
            // so a reader that ignores Orientation sees the same page.
            EXPECT_TRUE(page.bits == imaging_test::shownAs(stored, orientation));
            // For a quarter turn the resolutions swap too: 204 by 98 is saved as x 98, y 204.
            EXPECT_FLOAT_EQ(page.xDpi, across ? 98 : 204);
            EXPECT_FLOAT_EQ(page.yDpi, across ? 204 : 98);
        }
    }
}

TEST_F(DocumentTest, LinkFilesOpenTheirPagesOrNothing)
{
    // a has two pages and b one, so a list of a then b opens as 3 pages.
    const std::string a = writeTiff(path("a.tif"), 2), b = writeBmp(path("b.bmp"));
    // A .tqs file is read as a link list too; nested.lnk lists a and inner.tqs, giving 2 + 1 = 3
    // pages.
    qelta::test::writeTextFile(path("inner.tqs"), b + "\r\n");
    qelta::test::writeTextFile(path("self.lnk"), a + "\n" + path("self.lnk") + "\n");
    // loop1 and loop2 name each other, and loop2's upper-case extension must still be taken as a
    // link file.
    qelta::test::writeTextFile(path("loop1.lnk"), path("loop2.LNK") + "\n");
    qelta::test::writeTextFile(path("loop2.LNK"), path("loop1.lnk") + "\n");
    // deep0 lists b, and each deepN lists deep(N-1). Opening deep(k) therefore passes through k +
    // 1 link files before reaching b, where k is kMaxLinkDepth for the last file written.
    std::string deep = b;
    for (int i = 0; i <= kMaxLinkDepth; ++i) {
        qelta::test::writeTextFile(path("deep" + std::to_string(i) + ".lnk"), deep + "\n");
        deep = path("deep" + std::to_string(i) + ".lnk");
    }
    // Blank lines are added 200 at a time until the text exceeds kMaxLinkFileBytes by at most 200
    // bytes. Its only listed file is a, so a refusal can come only from the size.
    std::string large = a + "\n";
    while (large.size() <= static_cast<size_t>(kMaxLinkFileBytes))
        large += std::string(200, '\n');
    const std::string repeat = LoadResourceString(IDS_LINK_FILES_REPEAT);
    // The text is pinned here so the cases below can build the exact prompt from it.
    ASSERT_EQ(repeat, "The document link files repeat: a link file is listed again, by itself or by another link file.");
    struct Case {
        const char* name;
        std::string text;
        int pages;           // 0: refused
        // A refused case expects either one library code or one viewer prompt, never both; an
        // empty message with zero code means a silent refusal.
        int code;            // the library's message, or
        std::string message; // the viewer's own
    } cases[] = {
        {"crlf.lnk", a + "\r\n" + b + "\r\n", 3, 0, ""},
        {"lf.lnk", a + "\n" + b + "\n", 3, 0, ""},
        {"last.Lnk", a + "\r\n" + b, 3, 0, ""},
        {"cr-cr.lnk", a + "\r\r\n" + b + "\r\n", 3, 0, ""},
        {"nested.lnk", a + "\r\n" + path("inner.tqs") + "\r\n", 3, 0, ""},
        {"list.tqs", b + "\r\n\r\n" + b + "\r\n", 2, 0, ""},
        {"self-link.lnk", path("self.lnk") + "\n", 0, 0, repeat},
        {"cycle.lnk", path("loop1.lnk") + "\n", 0, 0, repeat},
        {"missing.lnk", a + "\r\n" + path("gone.tif") + "\r\n", 0, PF_ERR_OPEN, ""},
        {"text.lnk", path("crlf.lnk.txt") + "\n", 0, PF_ERR_OPEN, ""},
        {"empty.lnk", "", 0, PF_ERR_OPEN, ""},
        {"large.lnk", large, 0, PF_ERR_TOO_LARGE, ""},
    };
    // The name ends in .txt, so it is not taken as a link file, and its content is no page file;
    // text.lnk listing it must fail with PF_ERR_OPEN.
    qelta::test::writeTextFile(path("crlf.lnk.txt"), "not a page file");
    // The 4-page shown.tif is the document that every refusal below must leave in place.
    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("shown.tif"), 4)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qelta::test::writeTextFile(path(c.name), c.text);
        LibraryMessages::codes().clear();
        if (!c.message.empty())
            prompter.script = {{c.message + "\n\n" + path(c.name), IDOK}}; // naming the file opened
        const bool opened = document.OnOpenDocument(path(c.name));
        EXPECT_EQ(opened, c.pages > 0);
        EXPECT_EQ(bytesOf(path(c.name)), c.text) << "the link file is never written";
        // An empty script means the scripted prompt was shown and consumed. Clearing it stops a
        // prompt that was not shown from carrying into the next case.
        EXPECT_TRUE(prompter.script.empty());
        prompter.script.clear();
        if (!opened) {
            // A case with no library code expects the message list to stay empty.
            EXPECT_EQ(LibraryMessages::codes(), c.code ? std::vector<int>{c.code} : std::vector<int>{});
            EXPECT_EQ(document.PageCount(), 4);
            EXPECT_EQ(document.Title(), "shown.tif");
            continue;
        }
        EXPECT_EQ(document.PageCount(), c.pages);
        EXPECT_EQ(document.Title(), c.name);
        // A link file opens as a document built in the temporary file: PathName points there,
        // while Title keeps the link file's own name.
        EXPECT_EQ(document.PathName(), document.TemporaryDocument());
        EXPECT_EQ(document.Compression(), PF_COMPRESSION_PACKBITS);
        // Even when marked modified, a document opened from a link file closes without a question;
        // the empty prompter script would fail any prompt.
        document.SetModifiedFlag();
        EXPECT_TRUE(document.SaveModified()) << "closing a link file never asks";
        // shown.tif is reopened so that the next refusal is again checked against 4 pages.
        ASSERT_TRUE(document.OnOpenDocument(path("shown.tif")));
    }
    // Nesting is followed to its limit and no further.
    const std::string deepest = path("deep" + std::to_string(kMaxLinkDepth) + ".lnk");
    prompter.script = {{"The document link files are nested too deeply to be opened.\n\n" + deepest, IDOK}};
    EXPECT_FALSE(document.OnOpenDocument(deepest));
    EXPECT_TRUE(prompter.script.empty());
    // deep(kMaxLinkDepth - 1) reaches b through kMaxLinkDepth link files, which is allowed, and
    // opens b's single page.
    EXPECT_TRUE(document.OnOpenDocument(path("deep" + std::to_string(kMaxLinkDepth - 1) + ".lnk")));
    EXPECT_EQ(document.PageCount(), 1);
}

// A frame that records what showed when a conversion began and the progress reported, and that
// cancels once the progress reaches cancelAt.
class ConversionFrame : public ScriptedFrame {
public:
    void SetWaitCursor(bool wait) override { waiting = wait; }
    // work runs synchronously with a callback that records each percent and returns false to stop
    // once the percent reaches cancelAt. The wait cursor and the last status line are captured
    // first, as they stood when the conversion began.
    int16_t RunConversion(const std::function<int16_t(const ConversionProgress&)>& work) override
    {
        waitingAtStart = waiting;
        statusAtStart = status.empty() ? "" : status.back();
        return work([this](int percent) {
            reports.push_back(percent);
            // With cancelAt 50, a report of 49 continues and 50 stops; the default of 101 never
            // stops, since progress ends at 100.
            return percent < cancelAt;
        });
    }
    bool waiting = false, waitingAtStart = false;
    std::string statusAtStart;
    std::vector<int> reports;
    int cancelAt = 101;
};

// document is declared last, so app, prompter, frame and clipboard, which its constructor
// receives, are constructed before it.
class ConversionTest : public imaging_test::TempFolder {
protected:
    ConversionTest() : document(app, prompter, frame, clipboard) {}
    // A link file of the lines given.
    std::string Link(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string text;
        // Every line, the last included, ends in CRLF.
        for (const std::string& line : lines)
            text += line + "\r\n";
        qelta::test::writeTextFile(path(name), text);
        return path(name);
    }
    qelta::test::ScopedStateRoot root;
    CViewerAppValues app;
    ScriptedPrompter prompter;
    ConversionFrame frame;
    FakeClipboard clipboard;
    LibraryMessages messages;
    CTqlVwTLDoc document;
};

TEST_F(ConversionTest, LinkFilesConvertUnderTheWaitCursorWithinTheirBounds)
{
    const std::string fax = writeTiff(path("five.tif"), 5);
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int pages; // 0: refused with code
        int code;
    };
    // inner.lnk lists the five-page file twice, so it alone yields 10 pages.
    const std::string inner = Link("inner.lnk", {fax, fax});
    const Case cases[] = {
        {"the same fax listed up to the page bound", std::vector<std::string>(kMaxConvertedPages / 5, fax),
         kMaxConvertedPages, PF_OK},
        {"one listing more", std::vector<std::string>(kMaxConvertedPages / 5 + 1, fax), 0, PF_ERR_TOO_LARGE},
        {"a link file listed twice fans out", {inner, fax, inner}, 0, kLinkFilesRepeat},
        {"a link file listed once", {fax, inner}, 15, PF_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LibraryMessages::codes().clear();
        frame.reports.clear();
        const std::string link = Link("list.lnk", c.lines);
        if (c.code == kLinkFilesRepeat)
            prompter.script = {{LoadResourceString(IDS_LINK_FILES_REPEAT) + "\n\n" + link, IDOK}};
        const bool opened = document.OnOpenDocument(link);
        // The wait cursor and the "Processing ..." status must be up when the conversion starts,
        // and both must be back to normal after it, whether it succeeded or not.
        EXPECT_TRUE(frame.waitingAtStart);
        EXPECT_EQ(frame.statusAtStart, "Processing ...");
        EXPECT_FALSE(frame.waiting);
        EXPECT_EQ(frame.status.back(), "Press F1 to display Help.");
        EXPECT_FALSE(app.busy);
        EXPECT_EQ(opened, c.pages > 0);
        if (opened) {
            EXPECT_EQ(document.PageCount(), c.pages);
            // The temporary TIFF the document was built in must hold all of the converted pages.
            EXPECT_EQ(tiffFacts(document.TemporaryDocument()).first, c.pages);
            ASSERT_FALSE(frame.reports.empty());
            EXPECT_EQ(frame.reports.back(), 100);
            // Progress must end at 100 and never go back.
            EXPECT_TRUE(std::is_sorted(frame.reports.begin(), frame.reports.end()));
        } else {
            // Only a code below zero is expected as a library message; kLinkFilesRepeat is
            // expected only as the prompt scripted above.
            EXPECT_EQ(LibraryMessages::codes(), c.code < 0 ? std::vector<int>{c.code} : std::vector<int>{});
            EXPECT_TRUE(prompter.script.empty());
            // Both the size bound and the repeat are found from the listings alone, before the
            // conversion reports any progress.
            EXPECT_TRUE(frame.reports.empty()) << "refused before any page is read";
        }
    }
}

TEST_F(ConversionTest, ACancelledConversionLeavesTheDocumentAndNoPartialFile)
{
    const std::string fax = writeTiff(path("five.tif"), 5);
    ASSERT_TRUE(document.OnOpenDocument(fax));
    frame.cancelAt = 50;
    // 40 listings of five pages make 200 pages. With cancelAt at 50, the conversion stops at the
    // report of 50.
    const std::string link = Link("list.lnk", std::vector<std::string>(40, fax));
    EXPECT_FALSE(document.OnOpenDocument(link));
    EXPECT_TRUE(LibraryMessages::codes().empty()) << "the user knows why it stopped";
    EXPECT_EQ(frame.reports.back(), 50);
    EXPECT_EQ(document.PageCount(), 5);
    EXPECT_EQ(document.PathName(), fax);
    // The cancelled conversion leaves no temporary file, and the five-page document stays open
    // from its own path.
    EXPECT_FALSE(fs::exists(document.TemporaryDocument()));
    EXPECT_FALSE(frame.waiting);
    frame.cancelAt = 101;
    EXPECT_TRUE(document.OnOpenDocument(link));
    EXPECT_EQ(document.PageCount(), 200);
}

TEST_F(DocumentTest, TheTemporaryDocumentIsPrivateAndRemoved)
{
    const std::string temp = document.TemporaryDocument();
    ASSERT_FALSE(temp.empty());
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(temp).parent_path().c_str(), &st), 0);
    // Only the permission bits are compared: the temporary document's folder must be readable,
    // writable and enterable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CViewerAppValues otherApp;
    ScriptedFrame otherFrame;
    // A second document, built on its own application values and frame, must get its own temporary
    // document. Destroying it must remove that document's folder.
    auto other = std::make_unique<CTqlVwTLDoc>(otherApp, prompter, otherFrame, clipboard);
    EXPECT_NE(other->TemporaryDocument(), temp);
    const std::string gone = other->TemporaryDocument();
    other.reset();
    EXPECT_FALSE(fs::exists(fs::path(gone).parent_path()));
}

TEST_F(DocumentTest, ConversionsJoinFilesAndWriteLinkLists)
{
    const std::string a = writeBmp(path("a.bmp"), 40, 20), b = writeBmp(path("b.bmp"), 24, 16);
    bool busy = false;
    // The 40 by 20 and 24 by 16 BMPs join into a two-page PackBits TIFF, and busy must be cleared
    // again afterwards.
    ASSERT_EQ(ConvertFiles({a, b}, path("joined.tif"), PF_TYPE_TIFF, PF_COMPRESSION_PACKBITS, 0, busy), PF_OK);
    EXPECT_FALSE(busy);
    EXPECT_EQ(tiffFacts(path("joined.tif")), (std::pair<int, uint16_t>{2, COMPRESSION_PACKBITS}));
    EXPECT_EQ(CountPages(a, PF_TYPE_BMP), 1);
    // With type 0, CountPages reports -1 instead of a count.
    EXPECT_EQ(CountPages(a, 0), -1);

    qelta::test::writeTextFile(path("inner.lnk"), b + "\n" + a);
    ASSERT_EQ(ConvertFiles({path("joined.tif"), path("inner.lnk")}, path("out.lnk"), PF_TYPE_LINK, 0, 0, busy), PF_OK);
    // Converting to a link list flattens inner.lnk into the files it lists. Every line is written
    // with CRLF, although inner.lnk uses LF and has no final newline.
    EXPECT_EQ(bytesOf(path("out.lnk")), path("joined.tif") + "\r\n" + b + "\r\n" + a + "\r\n");
    EXPECT_EQ(ConvertFiles({path("nothing.lnk")}, path("x.lnk"), PF_TYPE_LINK, 0, 0, busy), PF_ERR_OPEN);
}

TEST_F(DocumentTest, SaveRulesForSinglePageFormats)
{
    // Each case reopens two.tif and adds a BMP page, so the document holds 3 pages while its
    // format is the single-page BMP, and the save must settle how many pages to write.
    pages.state.SetEditingAllowed(1);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, int>> script;
        // An empty format stands for the format dialog being dismissed; a value is the format
        // chosen in it.
        std::optional<CFileFormat> format;
        int pagesWritten;
        uint16_t compression;
    } cases[] = {
        {"cancel writes the current page",
         {{"Do you want to change file format to that multi-page can be saved.", IDCANCEL}, {"Save current page.", IDOK}},
         std::nullopt, 1, 0},
        {"a new format writes every page",
         {{"Do you want to change file format to that multi-page can be saved.", IDOK}},
         CFileFormat{PF_TYPE_TIFF, PF_COMPRESSION_G3_MR}, 3, COMPRESSION_CCITTFAX3},
        {"the format dialog's cancel writes the first page",
         {{"Do you want to change file format to that multi-page can be saved.", IDOK}}, std::nullopt, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("two.tif"), 2)));
        frame.open = writeBmp(path("add.bmp"));
        ASSERT_TRUE(document.OnCommand(ID_PAGE_ADD_FILES));
        ASSERT_EQ(document.PageCount(), 3);
        ASSERT_EQ(document.FormatType(), PF_TYPE_BMP);
        ASSERT_TRUE(document.IsModified());
        pages.state.SetCurrentPage(2);
        prompter.script.assign(c.script.begin(), c.script.end());
        frame.format = c.format;
        const std::string target = path(std::string(c.name) + ".out");
        ASSERT_TRUE(document.OnSaveDocument(target));
        EXPECT_FALSE(document.IsModified());
        // Saves that write one page with no new format stay BMP; every other save is checked as a
        // TIFF for its page count and compression.
        if (c.pagesWritten == 1 && !c.format) {
            EXPECT_EQ(GetFileType(target), PF_TYPE_BMP);
        } else {
            EXPECT_EQ(tiffFacts(target), (std::pair<int, uint16_t>{c.pagesWritten, c.compression}));
        }
    }
    // Link files are never written.
    prompter.script = {{"Saving Document Link File (*.LNK, *.TQS) is not supported.", IDOK}};
    EXPECT_FALSE(document.OnSaveDocument(path("list.LNK")));
    EXPECT_FALSE(fs::exists(path("list.LNK")));
}

TEST_F(DocumentTest, SaveAsMapsFormatsBothWays)
{
    for (int entry = 0; entry < 10; ++entry) {
        const CFileFormat format = SaveAsFormatOfEntry(entry);
        // Each entry maps back to itself, except entry 0: its format, uncompressed TIFF, maps back
        // to entry 1.
        EXPECT_EQ(SaveAsEntryOfFormat(format.type, format.compression), entry == 0 ? 1 : entry) << entry;
    }
    EXPECT_EQ(SaveAsFormatOfEntry(0), (CFileFormat{PF_TYPE_TIFF, PF_COMPRESSION_NONE}));
    // A format without an entry of its own, such as G4 TIFF or type 0, maps to entry 0.
    EXPECT_EQ(SaveAsEntryOfFormat(PF_TYPE_TIFF, PF_COMPRESSION_G4), 0);
    EXPECT_EQ(SaveAsEntryOfFormat(0, 0), 0);

    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("fax page.tif"), 2, COMPRESSION_CCITTFAX3)));
    struct Case {
        int entry;
        const char* file;
        int type;
        uint16_t tiffCompression; // 0: not a TIFF
    } cases[] = {
        {2, "mh.tif", PF_TYPE_TIFF, COMPRESSION_CCITTRLE},
        {5, "packbits.tif", PF_TYPE_TIFF, COMPRESSION_PACKBITS},
        {0, "doc.tqd", PF_TYPE_TIFF, COMPRESSION_NONE},
        {9, "page.fax", PF_TYPE_FAX, 0},
        {7, "page.bmp", PF_TYPE_BMP, 0},
    };
    // The opened file is a G3 TIFF, so the first Save As dialog must offer entry 3.
    int offered = 3; // G3 MH
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        frame.saveAs = std::pair<std::string, int>{path(c.file), c.entry};
        ASSERT_TRUE(document.OnCommand(ID_FILE_SAVE_AS));
        EXPECT_EQ(frame.offeredEntry, offered);
        EXPECT_EQ(GetFileType(path(c.file)), c.type);
        if (c.tiffCompression != 0) {
            EXPECT_EQ(tiffFacts(path(c.file)), (std::pair<int, uint16_t>{2, c.tiffCompression}));
        }
        EXPECT_EQ(document.PathName(), path(c.file));
        // Each following dialog offers the entry of the format just saved: after doc.tqd at entry
        // 0, the document is uncompressed TIFF and entry 1 is offered.
        offered = SaveAsEntryOfFormat(document.FormatType(), document.Compression());
    }
    // The last Save As ran while page.fax was current, so the name offered is "page".
    EXPECT_EQ(frame.offeredName, "page") << "the current file's name without its extension";
}

TEST_F(DocumentTest, FailedSavesLeaveTheTargetAndTheDocument)
{
    const std::string target = writeTiff(path("target.tif"), 1);
    const std::string before = bytesOf(target);

    // A page that cannot be written (the second of three).
    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("three.tif"), 3)));
    document.SetModifiedFlag();
    // An image is created and freed at once, giving a handle the library no longer holds, so
    // writing the second page fails partway through the save.
    const IKHANDLE gone = IKCreateImage(30, 20, 1, 255, 255, 255, 0, nullptr, nullptr, nullptr);
    IKFreeMemory(gone);
    document.Pages()[1]->SetBitmap(gone); // a page the library no longer holds
    frame.saveAs = std::pair<std::string, int>{target, 5};
    LibraryMessages::codes().clear();
    // Passes whether the command reports failure or leaves the document's path unchanged; either
    // way the target must keep its old bytes.
    EXPECT_FALSE(document.OnCommand(ID_FILE_SAVE_AS) && document.PathName() == target);
    EXPECT_EQ(LibraryMessages::codes().size(), 1u);
    EXPECT_EQ(bytesOf(target), before);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(document.PathName(), path("three.tif"));

    // G4 is read only: its Save fails and the file stays.
    const std::string g4 = writeTiff(path("g4.tif"), 2, COMPRESSION_CCITTFAX4);
    const std::string g4Bytes = bytesOf(g4);
    ASSERT_TRUE(document.OnOpenDocument(g4));
    document.SetModifiedFlag();
    CCmdUI ui;
    // Save is still enabled for a G4 document; the refusal comes only when writing, as
    // PF_ERR_COMPRESSION.
    ASSERT_TRUE(document.OnUpdateCommand(ID_FILE_SAVE, ui));
    EXPECT_TRUE(ui.enabled);
    LibraryMessages::codes().clear();
    ASSERT_TRUE(document.OnCommand(ID_FILE_SAVE));
    EXPECT_EQ(LibraryMessages::codes(), std::vector<int>{PF_ERR_COMPRESSION});
    EXPECT_EQ(bytesOf(g4), g4Bytes);
    EXPECT_TRUE(document.IsModified());
    // Save As offers the first entry for it.
    frame.saveAs.reset();
    document.OnCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(frame.offeredEntry, 0);
}

TEST_F(DocumentTest, DamagedFilesLeaveTheDocument)
{
    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("good.tif"), 2)));
    // A 3-page G4 TIFF of 300 by 200 pages; it is damaged three ways below: its last 9 bytes cut
    // off, all but its first 16 bytes cut off, and bytes 8 to 199 zeroed.
    const std::string whole = bytesOf(writeTiff(path("whole.tif"), 3, COMPRESSION_CCITTFAX4, 300, 200));
    std::string zeroed = whole;
    std::fill(zeroed.begin() + 8, zeroed.begin() + 200, '\0'); // the first page's coding
    for (const std::string& damaged : {whole.substr(0, whole.size() - 9), whole.substr(0, 16), zeroed}) {
        qelta::test::writeTextFile(path("damaged.tif"), damaged);
        LibraryMessages::codes().clear();
        // Each damaged file must be refused with exactly one message, leave the two-page document
        // open, and stay byte for byte as written.
        EXPECT_FALSE(document.OnOpenDocument(path("damaged.tif"))) << damaged.size();
        EXPECT_EQ(LibraryMessages::codes().size(), 1u);
        EXPECT_EQ(document.PageCount(), 2);
        EXPECT_EQ(document.PathName(), path("good.tif"));
        EXPECT_EQ(bytesOf(path("damaged.tif")), damaged);
    }
}

// The file with the link from its page `page` (1-based) to the next pointing at `to`.
std::string withNextPageAt(const std::string& file, int page, uint32_t to)
{
    std::string bytes = bytesOf(file);
    // Clears libtiff's error handler, so opening and seeking here print no library errors.
    TIFFSetErrorHandler(nullptr);
    TIFF* tif = TIFFOpen(file.c_str(), "r");
    // TIFFSetDirectory counts from zero, so page 3 is directory 2. If the page is missing, a
    // failure is recorded and the bytes are returned unchanged.
    if (!tif || !TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1))) {
        ADD_FAILURE() << "no page " << page << " in " << file;
        return bytes;
    }
    const auto directory = static_cast<size_t>(TIFFCurrentDirOffset(tif));
    TIFFClose(tif);
    // The directory starts with a two-byte entry count, read low byte first.
    const size_t entries = static_cast<uint8_t>(bytes[directory]) | static_cast<uint8_t>(bytes[directory + 1]) << 8;
    for (size_t i = 0; i < 4; ++i)
        bytes[directory + 2 + 12 * entries + i] = static_cast<char>((to >> (8 * i)) & 0xFF);
    return bytes;
}

TEST_F(DocumentTest, AFaxWhosePageChainBreaksIsDamagedNotShort)
{
    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("good.tif"), 2)));
    // A five-page G4 TIFF of 1728 by 300 pages, whose link after page 3 is bent to each target
    // below.
    const std::string five = writeTiff(path("five.tif"), 5, COMPRESSION_CCITTFAX4, 1728, 300);
    const auto size = static_cast<uint32_t>(bytesOf(five).size());
    // After page 3: past the end, into the middle of the pages' coding, at the file's last bytes.
    for (const uint32_t to : {size + 4096, size / 2 + 1, size - 3}) {
        const std::string broken = withNextPageAt(five, 3, to);
        qelta::test::writeTextFile(path("broken.tif"), broken);
        LibraryMessages::codes().clear();
        EXPECT_FALSE(document.OnOpenDocument(path("broken.tif"))) << "link to " << to << " of " << size;
        // A broken link must be reported as PF_ERR_CORRUPT, not read as a file that ends after
        // page 3.
        EXPECT_EQ(LibraryMessages::codes(), std::vector<int>{PF_ERR_CORRUPT}) << "link to " << to;
        EXPECT_EQ(document.PageCount(), 2);
        EXPECT_EQ(bytesOf(path("broken.tif")), broken);
    }
    // The chain ended on purpose after page 3 is a 3-page file.
    qelta::test::writeTextFile(path("three.tif"), withNextPageAt(five, 3, 0));
    EXPECT_TRUE(document.OnOpenDocument(path("three.tif")));
    EXPECT_EQ(document.PageCount(), 3);
}

TEST_F(DocumentTest, SaveModifiedAsks)
{
    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("p.tif"), 1)));
    // An unchanged document closes with no question; the empty script would fail any prompt.
    EXPECT_TRUE(document.SaveModified()) << "unchanged: no question";
    document.SetModifiedFlag();
    const std::string question = "Do you want to save the changes to " + path("p.tif") + "?";
    prompter.script = {{question, IDCANCEL}};
    // Cancel keeps the document and its modified flag, No drops the changes, and Yes saves; after
    // either of the last two the flag is clear.
    EXPECT_FALSE(document.SaveModified());
    EXPECT_TRUE(document.IsModified());
    prompter.script = {{question, IDNO}};
    EXPECT_TRUE(document.SaveModified());
    EXPECT_FALSE(document.IsModified());
    document.SetModifiedFlag();
    prompter.script = {{question, IDYES}};
    EXPECT_TRUE(document.SaveModified());
    EXPECT_FALSE(document.IsModified());
}

TEST_F(DocumentTest, SendRegistrationAnnouncesAndListsTheFile)
{
    app.sendRegistration = true;
    // The install folder ends with '/', because send.lnk is found by plain string concatenation.
    app.installDir = path("install") + "/";
    fs::create_directories(app.installDir);
    const uint32_t message = platform::registerMessage(kSaveAnnounceMessage);
    ASSERT_NE(message, 0u);

    // A listener in another process takes the two posts in order.
    std::atomic<int> listener{-2};
    std::thread child([&] {
        listener = qelta::test::runInChild([message] {
            auto endpoint = platform::Endpoint::create("QeltaTestListener", "listener");
            if (!endpoint)
                return 10;
            platform::PostedMessage first, second;
            if (!endpoint->receive(first, 15000) || !endpoint->receive(second, 15000))
                return 11;
            return first.message == message && first.wParam == 120 && second.message == message && second.wParam == 121
                       ? 0
                       : 12;
        });
    });
    // Waits up to 500 times 10 ms for the listener's endpoint to exist, so the save's posts are
    // not sent before anyone can receive them.
    for (int i = 0; i < 500 && platform::findEndpoint("QeltaTestListener", "listener") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("sent.tif"), 1)));
    prompter.script = {{"Do you want to register saved file in sending document folder?", IDOK}};
    ASSERT_TRUE(document.OnSaveDocument(path("sent.tif")));
    // The thread is joined before the listener's result is read, so the result is final.
    child.join();
    EXPECT_EQ(listener.load(), 0);
    // Confirming the prompt adds the saved file's path, ending in LF, to send.lnk in the install
    // folder.
    EXPECT_EQ(bytesOf(app.installDir + "send.lnk"), path("sent.tif") + "\n");

    // Listed already (in any case): nothing asked, nothing added.
    std::string upper = path("sent.tif");
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The list now holds the path in upper case. A save of the same file asks nothing, since the
    // script is empty, and leaves the list unchanged, so the match ignores case.
    qelta::test::writeTextFile(app.installDir + "send.lnk", upper + "\n");
    ASSERT_TRUE(document.OnSaveDocument(path("sent.tif")));
    EXPECT_EQ(bytesOf(app.installDir + "send.lnk"), upper + "\n");

    // Cancel adds nothing.
    prompter.script = {{"Do you want to register saved file in sending document folder?", IDCANCEL}};
    // other.tif is not listed, so the question is asked; answering Cancel must leave the list as
    // it was.
    ASSERT_TRUE(document.OnSaveDocument(path("other.tif")));
    EXPECT_EQ(bytesOf(app.installDir + "send.lnk"), upper + "\n");
}

TEST_F(DocumentTest, InsertAndAddCheckTheFileFirst)
{
    pages.state.SetEditingAllowed(1);
    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("two.tif"), 2)));
    pages.state.SetCurrentPage(1);
    struct Case {
        std::string file;
        std::string message; // empty: inserted
    } cases[] = {
        {path("gone.tif"), "Cannot open file"},
        {writeTiff(path("page.png"), 1), "This file format is not supported"},
        {writeBmp(path("page.Bmp")), ""},
    };
    for (const Case& c : cases) {
        frame.open = c.file;
        if (!c.message.empty())
            prompter.script = {{c.message, IDOK}};
        ASSERT_TRUE(document.OnCommand(ID_PAGE_INSERT_FILES));
        EXPECT_EQ(frame.openTitle, "Insert from files");
        EXPECT_EQ(document.PageCount(), c.message.empty() ? 3 : 2) << c.file;
    }
    // The current page is 1, so the inserted BMP lands at index 1, and the document takes on the
    // BMP format and remembers the file.
    EXPECT_EQ(document.Pages()[1]->Width(), 48) << "inserted before the current page";
    EXPECT_EQ(document.FormatType(), PF_TYPE_BMP);
    EXPECT_EQ(app.lastFile, path("page.Bmp"));
}

TEST_F(DocumentTest, PagesGoToAndComeFromTheClipboard)
{
    pages.state.SetEditingAllowed(1);
    ASSERT_TRUE(document.OnOpenDocument(writeTiff(path("three.tif"), 3)));
    pages.state.SetCurrentPage(1);
    ASSERT_TRUE(document.OnCommand(ID_PAGE_COPY));
    ASSERT_TRUE(clipboard.image);
    EXPECT_EQ(*clipboard.image, document.Pages()[1]->Bitmap());

    // A colour picture is pasted as a bilevel page made at half brightness.
    QImage picture(10, 4, QImage::Format_RGB32);
    // With a threshold at half brightness, the 200 grey pixels become white (index 0) and the
    // single 100 grey pixel at (3, 2) becomes black (index 1).
    picture.fill(qRgb(200, 200, 200));
    picture.setPixel(3, 2, qRgb(100, 100, 100));
    clipboard.image = picture;
    // Pasting before current page 1 puts the picture at index 1; pasting at the end puts another
    // copy at index 4.
    ASSERT_TRUE(document.OnCommand(ID_PAGE_PASTE_BEFORE));
    ASSERT_EQ(document.PageCount(), 4);
    const QImage pasted = document.Pages()[1]->Bitmap();
    EXPECT_EQ(pasted.size(), QSize(10, 4));
    EXPECT_EQ(pasted.pixelIndex(3, 2), 1);
    EXPECT_EQ(pasted.pixelIndex(4, 2), 0);
    EXPECT_TRUE(document.IsModified());
    ASSERT_TRUE(document.OnCommand(ID_PAGE_PASTE_END));
    EXPECT_EQ(document.Pages()[4]->Width(), 10);

    // Deleting one of the five pages leaves 4, and the page view follows.
    ASSERT_TRUE(document.OnCommand(ID_PAGE_DELETE));
    EXPECT_EQ(document.PageCount(), 4);
    EXPECT_EQ(pages.state.GetPageCount(), 4);

    clipboard.image.reset();
    CCmdUI ui;
    // With the clipboard empty, paste is disabled.
    document.OnUpdateCommand(ID_PAGE_PASTE_END, ui);
    EXPECT_FALSE(ui.enabled);
    // When the clipboard cannot be opened, copying shows the scripted prompt, and the command is
    // still reported as handled.
    clipboard.openable = false;
    prompter.script = {{"Clipboard cannot be opened.", IDOK}};
    ASSERT_TRUE(document.OnCommand(ID_PAGE_COPY));
}

} // namespace
