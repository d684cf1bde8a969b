// The phone book editor's loading: ReloadAll through the real phone book component on a folder of
// 1k, 10k and 50k records against the store's own listing of that folder (open, list, and each
// record's name and values), without the 500 ms pause that ends each loading; a rebuild and a
// sort of the record list's 50k rows, shown in the program's list view (offscreen); opening a book
// of 10k records in the send wizard's picker against the editor's opening of it; and 1k records
// imported by the test tree's line-importing converter through the import dialog's logic and worker
// against the same phone book object calls made directly.
#include "bench/phonebook_text.h"
#include "bench/ratio_reporter.h"
#include "bench/register_servers.h"
#include "bench/state_root.h"
#include "common/data_folders.h"
#include "common/prompter.h"
#include "phonebook/dialogs/pb2api.h"
#include "phonebook/editor/app/main_frame.h"
#include "phonebook/editor/book_dialogs.h"
#include "phonebook/editor/bookmanager_doc.h"
#include "phonebook/editor/converter_logic.h"
#include "phonebook/editor/record_list_logic.h"
#include "phonebook/store/phone_book.h"
#include "platform/bstr.h"
#include "platform/files.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

// The loading's progress, coalesced as the progress dialog's runner posts it.
struct InlineRunner : IProgressRunner, IProgressSink {
    // last holds the previous percent and starts at -1, so the first report counts even when it is
    // 0. posts counts only changes: reports of 0, 0, 5, 5 and 10 give 3. failure holds the code
    // passed to Fail.
    int last = -1, posts = 0, failure = 0;
    // Runs the worker at once on the calling thread. failure is cleared first, so a code from an
    // earlier run is not returned. The result is the code Fail set during this run, or 0.
    int Run(const std::string&, const Worker& worker) override { return failure = 0, worker(*this), failure; }
    void Progress(int percent) override
    {
        // last is not reset between runs, so a run whose first report equals the previous run's
        // final percent does not count that report.
        if (percent != last)
            ++posts;
        last = percent;
    }
    void Fail(int code) override { failure = code; }
};

// Every dialog returns 0 and leaves its out-parameters untouched, so no document call can wait on
// a user.
struct NoDialogs : IBookDialogs {
    int CreateNewAddress(const std::string&, int, void*, NewAddress&) override { return 0; }
    int CreateNewGroup(const std::string&, int, void*, std::string&, int&) override { return 0; }
    int CreateNewFolder(const std::string&, void*, std::string&, int&) override { return 0; }
    int SelectPhoneBook(void*, std::string&, std::string&, int, int) override { return 0; }
    int ShowAddress(void*, const std::string&, int, int&) override { return 0; }
    int ShowGroup(void*, const std::string&, int, int&) override { return 0; }
};

// Every message box is answered with IDNO.
struct NoPrompter : IPrompter {
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDNO; }
};

// A book of n fax records in its root folder, written once.
const std::string& BookPath(int64_t n)
{
    // Keyed by record count and static, so each count's book is written at most once per process.
    static std::map<int64_t, std::string> paths;
    std::string& path = paths[n];
    // The first lookup of a count inserts an empty string, which marks the book as not yet
    // written.
    if (path.empty()) {
        path = GetPhoneBookDirectory() + "/Bench" + std::to_string(n) + ".xml";
        // Any failure ends the program, since every benchmark that uses the book would then
        // measure nothing.
        if (!platform::createDirectories(GetPhoneBookDirectory()) ||
            !platform::writeFileAtomic(path, benchdata::PhoneBookText(static_cast<int>(n)).build()))
            std::abort();
    }
    return path;
}

void ReloadAll(benchmark::State& state)
{
    const std::string& path = BookPath(state.range(0));
    NoDialogs dialogs;
    InlineRunner runner;
    // The document gets the inline runner, so the loading's progress is counted here and ReloadAll
    // returns only after the worker has finished.
    CQeltapbDoc doc(dialogs, runner);
    doc.SetPathName(path);
    doc.SetLoadPause(std::chrono::milliseconds(0));
    for (auto _ : state) {
        // Reset each iteration, so the counter set after the loop holds the last reload's count.
        runner.posts = 0;
        doc.ReloadAll();
        // A short load is reported as an error rather than timed as a faster load.
        if (static_cast<int64_t>(doc.Records().size()) != state.range(0))
            state.SkipWithError("not every record was loaded");
    }
    state.counters["posts"] = runner.posts;
}

// The reference for ReloadAll. A new CPhoneBook is made each iteration, so opening the file is
// timed along with the listing and the reads.
void StoreListing(benchmark::State& state)
{
    const std::string& path = BookPath(state.range(0));
    for (auto _ : state) {
        CPhoneBook book;
        if (!book.Initiate(path, 1))
            state.SkipWithError("open failed");
        const PhoneBookList list = book.FindRecords(kRootFolderId, 255);
        const int32_t count = book.GetRecordListCount(list);
        // Declared outside the record loop so their buffers are reused for every record.
        std::string name, value;
        for (int32_t i = 0; i < count; ++i) {
            int32_t type = 0, parent = 0;
            // Ids come from the list by position, from 0 to count - 1.
            const int32_t id = book.GetRecordListID(list, i);
            book.GetRecordInfo(id, type, name, parent);
            for (const char* key : {"faxNumber", "faxFCode", "faxSubAddress", "faxPassCode"})
                book.GetRecordValue(id, key, value);
        }
        // The list is closed before the count is checked, so a short listing still releases it.
        book.CloseRecords(list);
        if (count != state.range(0))
            state.SkipWithError("the listing is short");
    }
}

// Opening a book of n records as the editor does: the document loads it and its list view, shown,
// is filled and painted.
void EditorOpens(benchmark::State& state)
{
    const std::string& path = BookPath(state.range(0));
    // Everything is built inside the loop, so each iteration times construction, showing, loading
    // and painting together.
    for (auto _ : state) {
        NoDialogs dialogs;
        InlineRunner runner;
        NoPrompter prompter;
        CQeltapbDoc doc(dialogs, runner);
        // The order matters: the logic takes the document, and the view takes the logic.
        CQeltapbViewLogic list(doc, dialogs, prompter);
        CQeltapbView view(list);
        view.resize(800, 600);
        // The view is shown before the load, so the load fills a view that is already visible.
        view.show();
        doc.SetPathName(path);
        doc.SetLoadPause(std::chrono::milliseconds(0));
        doc.ReloadAll();
        // repaint paints at once; processEvents then handles whatever the load and the show
        // posted.
        view.viewport()->repaint();
        QApplication::processEvents();
        if (static_cast<int64_t>(doc.Records().size()) != state.range(0))
            state.SkipWithError("not every record was loaded");
    }
}

// Opening the same book in the send wizard's picker (Select Destination through the library's
// export), up to its first painting; it is then cancelled.
void PickerOpens(benchmark::State& state)
{
    // The picker is given the book's name, which matches the file name BookPath writes without its
    // folder and extension.
    const std::string name = "Bench" + std::to_string(state.range(0));
    // Called only to make sure the book exists; the path is not needed here.
    BookPath(state.range(0));
    QTimer close;
    bool shown = false;
    // The handler only acts while the modal widget named id2000 is active. It paints that dialog
    // once, records that it was seen, and closes it, which ends the picker's call.
    close.callOnTimeout([&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != QStringLiteral("id2000"))
            return;
        dialog->repaint();
        shown = true;
        dialog->close();
    });
    // A zero interval fires whenever an event loop is idle, including the picker's own modal loop,
    // so the timer runs through every iteration.
    close.start(0);
    for (auto _ : state) {
        shown = false;
        PB2APISelection* chosen = nullptr;
        // The call must return 2, and the timer must have seen the dialog during this iteration;
        // shown is cleared just above.
        if (PB2APISelectDestinationWithPhoneBook(nullptr, name.c_str(), &chosen, 3) != 2 || !shown)
            state.SkipWithError("the picker did not open");
        // Freed only when the call handed back a selection.
        if (chosen)
            PB2APIFree(chosen);
    }
}

// The record list over a document holding 50k records, in the list view the editor shows it in:
// one rebuild, one sort, each with the view's repaint.
struct LoadedList {
    NoDialogs dialogs;
    InlineRunner runner;
    NoPrompter prompter;
    CQeltapbDoc doc{dialogs, runner};
    CQeltapbViewLogic list{doc, dialogs, prompter};
    CQeltapbView view{list};
    // Loads the 50k book and paints it once, outside any timing.
    LoadedList()
    {
        view.resize(800, 600);
        view.show();
        doc.SetPathName(BookPath(50000));
        doc.SetLoadPause(std::chrono::milliseconds(0));
        doc.ReloadAll();
        QApplication::processEvents();
    }
    void Repaint()
    {
        view.viewport()->repaint();
        QApplication::processEvents();
    }
};

// Made when first needed; goes before the application does (its view is a widget).
std::unique_ptr<LoadedList> g_list;

LoadedList& List()
{
    // Built on the first call, which both benchmarks make before their timing loop.
    if (!g_list)
        g_list = std::make_unique<LoadedList>();
    return *g_list;
}

void RebuildRows(benchmark::State& state)
{
    LoadedList& loaded = List();
    for (auto _ : state) {
        // Each iteration rebuilds the rows from the document's records, then repaints.
        loaded.list.OnUpdate(kHintRecords);
        loaded.Repaint();
    }
}

void SortRows(benchmark::State& state)
{
    LoadedList& loaded = List();
    int column = 0;
    for (auto _ : state) {
        loaded.list.SortByColumn(column);
        loaded.Repaint();
        // Alternates 0, 1, 0 and so on, so consecutive sorts are by different columns.
        column = (column + 1) % 2;
    }
}

#ifdef QELTA_LINES_CONVERTER
constexpr int kRecords = 1000;

// Answers every message box with IDOK and every open-file question with source, so the import's
// logic reads the prepared text file.
struct ChoosesSource : IPrompter {
    std::string source;
    int MessageBox(const std::string&, const std::string&, unsigned) override { return IDOK; }
    std::optional<std::string> GetOpenFileName(FileQuestion&) override { return source; }
};

// Built once, through TheSetup. It writes an empty book, the text to import, and a converter
// folder holding the description, a tmx file and the module copied from QELTA_LINES_CONVERTER. Any
// failure aborts.
struct Setup {
    std::string empty, book, source, converters;
    std::vector<std::pair<std::string, std::string>> lines;
    Setup()
    {
        const std::string dir = GetPhoneBookDirectory();
        empty = dir + "/Empty.xml";
        book = dir + "/Import.xml";
        source = dir + "/import.txt";
        converters = dir + "/converters";
        std::string text;
        for (int i = 0; i < kRecords; ++i) {
            // Line i is "Person i,0300i"; for i = 7 that is "Person 7,03007". The pairs are kept
            // so that DirectCalls creates the same names and numbers.
            lines.emplace_back("Person " + std::to_string(i), "0300" + std::to_string(i));
            text += lines.back().first + "," + lines.back().second + "\n";
        }
        // The converter goes in its own subfolder of converters, the folder later passed to Init.
        const std::string folder = converters + "/lines";
        if (!platform::createDirectories(folder) ||
            !platform::writeFileAtomic(empty, benchdata::PhoneBookText(0).build()) ||
            !platform::writeFileAtomic(source, text) ||
            !platform::writeFileAtomic(folder + "/converter.xml",
                                       "<address_book_converter><version>1.1</version><converter><module-name><value>"
                                       "lines.so</value></module-name><support-extension><extension>txt</extension>"
                                       "<value>Lines</value><id>D</id></support-extension><name><value>Lines</value>"
                                       "<id>N</id></name><functions><function type='generic_import'><name>LinesImport"
                                       "</name></function><function type='generic_export'><name>LinesExport</name>"
                                       "</function></functions></converter></address_book_converter>") ||
            !platform::writeFileAtomic(folder + "/converter.tmx", "<tmx><body/></tmx>") ||
            !platform::copyFileAtomic(QELTA_LINES_CONVERTER, folder + "/lines.so"))
            std::abort();
    }
    // A fresh empty book, opened by a new phone book object.
    platform::com::Ptr<IBookmanagerTool> FreshBook() const
    {
        // Copying the empty book over Import.xml makes each run start from an empty book, whatever
        // the previous run added.
        if (!platform::copyFileAtomic(empty, book))
            std::abort();
        platform::com::Ptr<IBookmanagerTool> tool = CreateBookTool();
        if (!tool || tool->Initiate(platform::com::Bstr(book).get()) != S_OK)
            std::abort();
        return tool;
    }
};

const Setup& TheSetup()
{
    // A function-local static, so it is built on the first call only and shared by both import
    // benchmarks.
    static const Setup setup;
    return setup;
}

void ImportThroughDialog(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    ChoosesSource prompter;
    prompter.source = setup.source;
    InlineRunner runner;
    for (auto _ : state) {
        // Copying the book and building and initialising the logic stay outside the timing, so
        // only Convert is measured.
        state.PauseTiming();
        CDConverterLogic logic(ConverterKind::Import, setup.book, setup.FreshBook(), prompter, runner);
        // Removes the pause at the end of the conversion from the timed part.
        logic.SetDonePause(std::chrono::milliseconds(0));
        logic.Init(setup.converters, "");
        state.ResumeTiming();
        logic.Convert(0);
        if (!logic.Succeeded())
            state.SkipWithError("the import failed");
    }
}

void DirectCalls(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    for (auto _ : state) {
        state.PauseTiming();
        // The fresh book is made untimed, as in ImportThroughDialog, so both benchmarks time only
        // the work on the records.
        platform::com::Ptr<IBookmanagerTool> tool = setup.FreshBook();
        state.ResumeTiming();
        for (const auto& [name, number] : setup.lines) {
            int32_t id = 0;
            // Only the name and the number change from call to call; every other argument is
            // fixed.
            if (tool->CreateNewAddress(platform::com::Bstr(name).get(), 1, 0, platform::com::Bstr("").get(), 0, platform::com::Bstr(number).get(), 0, 0,
                                       platform::com::Bstr("").get(), platform::com::Bstr("").get(), 0, &id) != S_OK)
                state.SkipWithError("a call failed");
        }
    }
}


// Iterations(5) makes the run names end in "/iterations:5", the names main looks up.
BENCHMARK(ImportThroughDialog)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DirectCalls)->Iterations(5)->Unit(benchmark::kMillisecond);
#endif

} // namespace

// The "/iterations:3" suffix that Iterations(3) gives each run name must stay in step with the
// names main passes to the reporter.
BENCHMARK(ReloadAll)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(StoreListing)->Arg(1000)->Arg(10000)->Arg(50000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpens)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(PickerOpens)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
// No iteration count is set, so the library chooses it and the names carry no suffix, matching
// main's lookups.
BENCHMARK(RebuildRows)->Unit(benchmark::kMillisecond);
BENCHMARK(SortRows)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The application is made before any widget, with the offscreen platform unless
    // QT_QPA_PLATFORM was already set (setenv is called without overwrite).
    QApplication application(argc, argv);
    BenchStateRoot root;
    // Without a state root nothing runs, and the program exits with 1.
    if (!root.ok())
        return 1;
    platform::com::initializeThread();
    RegisterServers({"booktool.dll"});
    // Initialize takes the benchmark flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_list.reset();
    // Each line compares the editor's loading with the store's listing at the same size.
    for (const char* n : {"1000", "10000", "50000"})
        std::printf("ReloadAll / store listing at %s records: %.2f\n", n,
                    reporter.ratio(std::string("ReloadAll/") + n + "/iterations:3",
                                   std::string("StoreListing/") + n + "/iterations:3"));
    std::printf("ReloadAll of 10k: %.3f s (goal under 1 s, besides the 500 ms pause)\n",
                reporter.time("ReloadAll/10000/iterations:3") / 1000);
    std::printf("ReloadAll 50k / 10k: %.2f (goal at most 6)\n",
                reporter.ratio("ReloadAll/50000/iterations:3", "ReloadAll/10000/iterations:3"));
#ifdef QELTA_LINES_CONVERTER
    std::printf("import of 1k records through the dialog / direct calls: %.2f (goal at most 1.1)\n",
                reporter.ratio("ImportThroughDialog/iterations:5", "DirectCalls/iterations:5"));
#endif
    std::printf("the send wizard's picker / the editor opening a book of 10k records: %.2f (goal at most 1.5)\n",
                reporter.ratio("PickerOpens/10000/iterations:3", "EditorOpens/10000/iterations:3"));
    std::printf("rebuild of 50k rows: %.1f ms, sort: %.1f ms (goal under 200 ms each)\n", reporter.time("RebuildRows"),
                reporter.time("SortRows"));
    return 0;
}
