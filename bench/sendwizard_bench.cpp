// The send wizard's four image steps (cover sheet, work file pages, header stamp, conversion) on A4 fax
// pages at 200 x 200 dpi: cost per page at 10 and 50 pages, 100 documents in one run against 100
// runs of one, and the page count of a 200-page file against libtiff walking its directories; the
// image steps and a whole 100-page job against libtiff decoding and coding the same pages alone.
// The pages: the cover preview at 400 dpi made and cached, and page 200 of a preview against page 1.
#include "bench/libtiff_peer.h"
#include "bench/ratio_reporter.h"
#include "bench/register_servers.h"
#include "bench/state_root.h"
#include "common/prompter.h"
#include "common/registry_helper.h"
#include "platform/com.h"
#include "platform/files.h"
#include "sample/sample_run.h"
#include "sendwizard/cover_page_logic.h"
#include "sendwizard/imagekit_binding.h"
#include "sendwizard/page_view.h"
#include "sendwizard/sheet_logic.h"

#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

constexpr uint32_t kWidth = 1728, kHeight = 2339; // A4 at 200 dpi

std::string root() { return std::getenv("QELTA_ROOT"); }

// A G4 TIFF of A4 pages with text-like strokes.
std::string WorkFile(int pages)
{
    static std::map<int, std::string> made;
    if (auto found = made.find(pages); found != made.end())
        return found->second;
    const std::string path = root() + "/work" + std::to_string(pages) + ".tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    std::vector<uint8_t> row((kWidth + 7) / 8);
    for (int p = 0; p < pages; ++p) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 200.0f);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight);
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, p, pages);
        for (uint32_t y = 0; y < kHeight; ++y) {
            std::fill(row.begin(), row.end(), 0);
            if ((y / 24) % 2 == 0 && y % 24 < 16)
                for (uint32_t x = 100; x + 100 < kWidth; ++x)
                    if ((x * 7 + y * 3 + static_cast<uint32_t>(p)) % 11 < 4)
                        row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            TIFFWriteScanline(tif, row.data(), y, 0);
        }
        TIFFWriteDirectory(tif);
    }
    TIFFClose(tif);
    return made[pages] = path;
}

// A cover sheet with the destination's name and number.
std::string CoverFile()
{
    const std::string path = root() + "/covers/Sales.TQC";
    if (!platform::pathExists(path)) {
        platform::createDirectories(root() + "/covers");
        platform::writeFileAtomic(path, "[TQLCVR]\r\nFrames=2\r\nLang=0\r\n"
                                        "Frame.1=NAME,100,100,1200,160,DejaVu Sans,120,700,0,0,0,0,\r\n"
                                        "Frame.2=FAX Number,100,400,1200,160,DejaVu Sans,120,400,0,0,0,0,\r\n");
    }
    return path;
}

struct Silent : IPrompter {
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
};

// One preview of documents documents over a work file, each with a cover sheet, header stamped on
// every page; with send,
// the first document is then registered and flushed to the "FileOutput" file.
bool Preview(const std::string& work, int documents, bool send = false)
{
    Silent prompter;
    CPSMainuiLogic sheet;
    if (!sheet.SetCommandLineValues(work, "A4", "MMR", "Fax", "", prompter))
        return false;
    CJobSummary summary;
    summary.m_bHeader = 1;
    summary.m_strHeaderText = "FROM $USER $PAGENO";
    summary.m_strHeaderUserName = "Ann";
    LOGFONTA font;
    font.lfHeight = -16;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    summary.m_HeaderFont = font;
    sheet.SetJobSummary(std::make_unique<CJobSummary>(summary));
    sheet.m_nModelType = 0; // a device of the first kind: no print queue is asked for
    for (int d = 0; d < documents; ++d)
        sheet.AddDocument(std::make_unique<CFaxDocument>(
            work, std::vector<CJobDestination>{{"555-01" + std::to_string(d), "Ann", kDestinationFax, 0, "", "", 0}}, 1,
            CoverFile(), "Quarterly figures", platform::LocalTime{}));
    if (!sheet.CreateJobTool())
        return false;
    for (int d = 0; d < documents; ++d)
        if (!(sheet.BuildCoverImage(d) && sheet.AppendSourcePages(d) && sheet.StampDocumentPages(d)
              && sheet.ConvertDocumentImage(d)))
            return false;
    return !send || (sheet.RegisterDocumentJob(0) && sheet.FlushDocumentJob(0));
}

// Time of a run and the peer's time on the same pages, run by turns so that the load of a shared
// machine reaches both alike; by page count.
struct Paired {
    double ours = 0, peer = 0;
    double ratio() const { return peer > 0 ? ours / peer : -1; }
};
std::map<int64_t, Paired> g_imageSteps, g_wholeJob;

// After a timed run of ours that took `took`, the peer (not timed by the benchmark): the work file's
// pages decoded and coded again as MMR, as the wizard sends them, by libtiff alone.
void RunPeerBeside(benchmark::State& state, const std::string& work, std::chrono::duration<double> took,
                   Paired& paired)
{
    state.PauseTiming();
    const std::string target = root() + "/peer.tif";
    const auto start = std::chrono::steady_clock::now();
    if (!RecodeWithLibtiff(work, target, COMPRESSION_CCITTFAX4))
        state.SkipWithError("libtiff failed");
    paired.peer += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    paired.ours += took.count();
    platform::removeFile(target);
    state.ResumeTiming();
}

void ImageSteps(benchmark::State& state)
{
    const std::string work = WorkFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Preview(work, 1))
            state.SkipWithError("preview failed");
        RunPeerBeside(state, work, std::chrono::steady_clock::now() - start, g_imageSteps[state.range(0)]);
    }
}

// The whole path of a 100-page job: the image steps, the registration and FlushJob writing the
// stream file (with the sending log's record of the job).
void WholeJob(benchmark::State& state)
{
    const std::string work = WorkFile(static_cast<int>(state.range(0)));
    const std::string stream = root() + "/job.pjl";
    const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
    machine.WriteString(kProductSubkey, "FileOutput", stream);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!Preview(work, 1, true)) {
            state.SkipWithError("job failed");
            break;
        }
        RunPeerBeside(state, work, std::chrono::steady_clock::now() - start, g_wholeJob[state.range(0)]);
        state.PauseTiming();
        platform::removeFile(stream);
        std::filesystem::remove_all(root() + "/log");
        state.ResumeTiming();
    }
    machine.WriteString(kProductSubkey, "FileOutput", "");
}

void HundredDocuments(benchmark::State& state)
{
    const std::string work = WorkFile(1);
    for (auto _ : state)
        if (!Preview(work, 100))
            state.SkipWithError("preview failed");
}

void HundredSingleRuns(benchmark::State& state)
{
    const std::string work = WorkFile(1);
    for (auto _ : state)
        for (int run = 0; run < 100; ++run)
            if (!Preview(work, 1))
                state.SkipWithError("preview failed");
}

void CountPages(benchmark::State& state)
{
    const std::string work = WorkFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        IKFILEINFO info{};
        if (ImageKitFileType(work, info) != 1 || info.pageCount != state.range(0))
            state.SkipWithError("count failed");
    }
}

// The peer: libtiff walking the file's directories (no page data read).
void CountPagesLibtiff(benchmark::State& state)
{
    const std::string work = WorkFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TIFF* tif = TIFFOpen(work.c_str(), "r");
        if (!tif || TIFFNumberOfDirectories(tif) != state.range(0))
            state.SkipWithError("count failed");
        if (tif)
            TIFFClose(tif);
    }
}

// The cover preview rendered anew each time (the cached picture removed first).
void CoverPreviewFirst(benchmark::State& state)
{
    const std::string cover = CoverFile();
    for (auto _ : state) {
        platform::removeFile(root() + "/covers/TMP/Sales.TQC.TIF");
        if (CoverPreviewImage(cover).empty())
            state.SkipWithError("no preview");
    }
}

// The cover preview already cached: nothing is rendered.
void CoverPreviewCached(benchmark::State& state)
{
    const std::string cover = CoverFile();
    if (CoverPreviewImage(cover).empty())
        state.SkipWithError("no preview");
    for (auto _ : state)
        if (CoverPreviewImage(cover).empty())
            state.SkipWithError("no preview");
}

// Loading one page of a 200-page preview for the display, with the pixels the display draws (a
// fax page is decoded when they are first asked for).
void ShowPreviewPage(benchmark::State& state)
{
    const std::string work = WorkFile(200);
    for (auto _ : state) {
        CIkFile file;
        file.SetFileName(work);
        file.SetPageIndex(static_cast<short>(state.range(0) - 1));
        if (!file.FileAction(kFileActionRead) || ImageKit().pfnGetImageBits(file.GetImageHandle(), nullptr, 0) == 0)
            state.SkipWithError("page not loaded");
    }
}

BENCHMARK(CoverPreviewFirst)->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(CoverPreviewCached)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShowPreviewPage)->Arg(1)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShowPreviewPage)->Arg(200)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(ImageSteps)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageSteps)->Arg(50)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(WholeJob)->Arg(100)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(HundredDocuments)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(HundredSingleRuns)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(CountPages)->Arg(1)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountPages)->Arg(200)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(CountPagesLibtiff)->Arg(200)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    const BenchStateRoot state;
    if (!state.ok())
        return 1;
    TIFFSetWarningHandler(nullptr);
    platform::com::initializeThread();
    RegisterServers(kJobServers);
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, "LogDirectory", root() + "/log");
    BindImageKit();

    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double ten = reporter.times["ImageSteps/10/iterations:3"] / 10;
    const double fifty = reporter.times["ImageSteps/50/iterations:2"] / 50;
    std::printf("\nimage steps per page: 10 pages %.2f ms, 50 pages %.2f ms; 50/10: %.2f (goal: within 1.2)\n", ten,
                fifty, ten > 0 ? fifty / ten : -1);
    // From the runs by turns: each run against the peer's run right after it.
    std::printf("image steps / libtiff peer per page (decode and code MMR): 10 pages %.2f, 50 pages %.2f (goal: at "
                "most 2)\n",
                g_imageSteps[10].ratio(), g_imageSteps[50].ratio());
    std::printf("whole 100-page job (image steps, registration, FlushJob to the stream file with its log record) / "
                "libtiff peer's 100 pages: %.2f (goal: at most 3)\n",
                g_wholeJob[100].ratio());
    std::printf("100 documents / 100 single runs: %.2f (goal: at most 1.1)\n",
                reporter.ratio("HundredDocuments/iterations:2", "HundredSingleRuns/iterations:2"));
    std::printf("page count of 200 pages / libtiff walking the directories: %.2f (no page decoded: about 1)\n",
                reporter.ratio("CountPages/200/iterations:200", "CountPagesLibtiff/200/iterations:200"));
    std::printf("cover preview cached / first: %.4f (the cached path renders nothing)\n",
                reporter.ratio("CoverPreviewCached/iterations:200", "CoverPreviewFirst/iterations:3"));
    std::printf("showing page 200 / page 1 of a 200-page preview: %.2f (goal: at most 2)\n",
                reporter.ratio("ShowPreviewPage/200/iterations:50", "ShowPreviewPage/1/iterations:50"));
    UnbindImageKit();
    return 0;
}
