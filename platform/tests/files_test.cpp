#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/work_folders.h"
#include "platform/tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using qelta::test::readTextFile;
using qelta::test::runInChild;
using qelta::test::ScopedStateRoot;
using qelta::test::writeTextFile;

namespace {

std::vector<std::string> folderEntries(const std::string& folder) { return listFiles(folder, "*"); }

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void appendLine(const std::string& path, const char* line)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        [[maybe_unused]] auto n = ::write(fd, line, std::strlen(line));
        ::close(fd);
    }
}

// Makes this (child) process the user uid, with home as its home and the layout a user's own run
// has (no relocated root, no XDG folders set). False when it cannot.
bool becomeUserAt(uid_t uid, const std::string& home)
{
    ::unsetenv("QELTA_ROOT");
    for (const char* xdg : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        ::unsetenv(xdg);
    ::setenv("HOME", home.c_str(), 1);
    return ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

// A new folder in the temporary folder, that every user may enter.
std::string newTopFolder(const char* prefix)
{
    const std::string top = std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX");
    std::vector<char> name(top.begin(), top.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data()) || ::chmod(name.data(), 0755) != 0)
        return {};
    return name.data();
}

} // namespace

TEST(PathText, SplitsAndJoins)
{
    EXPECT_EQ(nativePath("C:\\Fax\\Inbox\\a.tif"), "C:/Fax/Inbox/a.tif");
    EXPECT_EQ(nativePath(""), "");
    EXPECT_EQ(joinPath("a", "b"), "a/b");
    EXPECT_EQ(joinPath("a/", "b"), "a/b");
    EXPECT_EQ(joinPath("/", "b"), "/b");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(parentPath("name"), ".");
    EXPECT_EQ(parentPath("/name"), "/");
    EXPECT_EQ(parentPath("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(parentPath("rel/c.txt"), "rel");
    EXPECT_EQ(fileNameOf("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(fileNameOf("c.txt"), "c.txt");
    EXPECT_EQ(fileNameOf("/a/b/"), "");
}

// A name in a failure's reason stays on its line whatever it holds; a plain name reads as it is.
TEST(ReasonText, NamesCannotMakeLinesAndTheSystemsTextIsTheFailedCalls)
{
    const struct {
        std::string name, shown;
    } cases[] = {
        {"/home/ann/page 1.tif", "/home/ann/page 1.tif"},
        {"/tmp/\xC3\xBC\xE6\x97\xA5.tif", "/tmp/\xC3\xBC\xE6\x97\xA5.tif"},
        {"C:\\faxes\\a.tif", "C:\\faxes\\a.tif"},
        {"", ""},
        {"page\nREASON - all fine.tif", "\"page\\nREASON - all fine.tif\""},
        {"a\r\tb\x1B[2Jc\x7F", "\"a\\r\\tb\\x1B[2Jc\\x7F\""},
        {"\"quoted\" \\ name", "\"\\\"quoted\\\" \\\\ name\""},
        {"next\xC2\x85line\xE2\x80\xA8" "end", "\"next\\u0085line\\u2028end\""},
        {"bad\xFFutf8", "\"bad\\xFFutf8\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quotedName(c.name), c.shown) << c.name;
        EXPECT_EQ(quotedName(c.name).find('\n'), std::string::npos);
    }
    EXPECT_EQ(quotedText("Office MFP"), "\"Office MFP\"");

    EXPECT_EQ(withSystemError("the folder x cannot be made", ENOTDIR), "the folder x cannot be made: Not a directory");
    errno = ENOENT; // what an earlier call left: never told for a step that was no system call
    EXPECT_EQ(withSystemError("the index cannot be read", 0), "the index cannot be read");
}

TEST(PathProbe, ExistsOnlyAtExactlyThatPath)
{
    ScopedStateRoot root;
    const std::string file = joinPath(root.path(), "f.txt");
    writeTextFile(file, "x");
    EXPECT_TRUE(pathExists(file));
    EXPECT_TRUE(pathExists(root.path()));
    EXPECT_FALSE(pathExists(file + "/")); // a file is no folder
    EXPECT_FALSE(pathExists(joinPath(root.path(), "F.TXT")));
    EXPECT_FALSE(pathExists(""));
    const std::string dangling = joinPath(root.path(), "dangling");
    ASSERT_EQ(::symlink("missing-target", dangling.c_str()), 0);
    EXPECT_FALSE(pathExists(dangling));
}

TEST(CreateDirectories, AbsoluteRelativeRepeatedAndTrailingSeparators)
{
    ScopedStateRoot root;
    EXPECT_TRUE(createDirectories(root.path() + "/a/b/c"));
    EXPECT_TRUE(isDirectory(root.path() + "/a/b/c"));
    EXPECT_TRUE(createDirectories(root.path() + "/a/b/c")); // already there
    EXPECT_TRUE(createDirectories(root.path() + "//x///y//"));
    EXPECT_TRUE(isDirectory(root.path() + "/x/y"));

    char saved[PATH_MAX];
    ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(::chdir(root.path().c_str()), 0);
    const bool relative = createDirectories("rel/one/two/");
    const bool dotted = createDirectories("./rel/three");
    ASSERT_EQ(::chdir(saved), 0);
    EXPECT_TRUE(relative);
    EXPECT_TRUE(dotted);
    EXPECT_TRUE(isDirectory(root.path() + "/rel/one/two"));
    EXPECT_TRUE(isDirectory(root.path() + "/rel/three"));

    std::error_code ec;
    EXPECT_FALSE(createDirectories("", &ec));
    EXPECT_TRUE(ec);
}

TEST(CreateDirectories, FailsThroughARegularFile)
{
    ScopedStateRoot root;
    const std::string file = joinPath(root.path(), "plain");
    writeTextFile(file, "x");
    std::error_code ec;
    EXPECT_FALSE(createDirectories(file + "/sub/deeper", &ec));
    EXPECT_EQ(ec, std::errc::not_a_directory);
    EXPECT_FALSE(createDirectories(file, &ec)); // the last level itself is a file
    EXPECT_EQ(readTextFile(file), "x");
}

TEST(CreateDirectories, ReportsPermissionDenied)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    ScopedStateRoot root;
    const std::string locked = joinPath(root.path(), "locked");
    ASSERT_TRUE(createDirectories(locked));
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    std::error_code ec;
    EXPECT_FALSE(createDirectories(locked + "/a/b", &ec));
    EXPECT_EQ(ec, std::errc::permission_denied);
    ::chmod(locked.c_str(), 0755);
}

TEST(ReadFile, StatusesAndStamp)
{
    ScopedStateRoot root;
    const std::string file = joinPath(root.path(), "data.bin");
    const std::string content("ab\0cd", 5);
    writeTextFile(file, content);
    std::string out = "stale";
    std::error_code ec;

    EXPECT_EQ(readFile(joinPath(root.path(), "missing"), out, 100, &ec), ReadStatus::NotFound);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(readFile(file + "/below", out, 100), ReadStatus::NotFound);
    EXPECT_EQ(readFile(file, out, 4, &ec), ReadStatus::TooLarge);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(readFile(root.path(), out, 100, &ec), ReadStatus::Failed);
    EXPECT_EQ(ec, std::errc::is_a_directory);

    FileStamp stamp;
    ASSERT_EQ(readFile(file, out, 5, nullptr, &stamp), ReadStatus::Ok); // exactly at the limit
    EXPECT_EQ(out, content);
    EXPECT_TRUE(stamp.exists);
    EXPECT_EQ(stamp, fileStamp(file));

    writeTextFile(file, "");
    EXPECT_EQ(readFile(file, out, 0), ReadStatus::Ok);
    EXPECT_TRUE(out.empty());

    // More than one read's worth, and a file of the kernel's that tells no size and comes a page
    // at a time: each is read whole.
    const std::string large(200001, 'x');
    writeTextFile(file, large);
    ASSERT_EQ(readFile(file, out, large.size()), ReadStatus::Ok);
    EXPECT_EQ(out, large);
    std::ifstream cpus("/proc/cpuinfo");
    const std::string kernelText((std::istreambuf_iterator<char>(cpus)), std::istreambuf_iterator<char>());
    ASSERT_EQ(readFile("/proc/cpuinfo", out, 1 << 24), ReadStatus::Ok);
    EXPECT_EQ(out, kernelText);
}

TEST(ReadFile, RefusesWhatIsNoRegularFileWithoutWaiting)
{
    // A FIFO nobody writes to, a device and a folder: each is refused at once, never read or waited on.
    ScopedStateRoot root;
    const std::string fifo = joinPath(root.path(), "fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string target = joinPath(root.path(), "copy");
    for (const std::string& path : {fifo, std::string("/dev/zero"), root.path()}) {
        const int result = runInChild([&] {
            std::string out;
            std::error_code ec;
            const bool refused = readFile(path, out, 1 << 20, &ec) == ReadStatus::Failed && ec
                                 && openRegularFile(path, O_RDONLY) < 0 && !copyFileAtomic(path, target);
            return refused ? 0 : 1;
        });
        EXPECT_EQ(result, 0) << path << (result < 0 ? ": blocked" : ": read");
    }
    EXPECT_EQ(folderEntries(root.path()), std::vector<std::string>{}) << "no copy, no temporary";
}

TEST(WriteFileAtomic, ReplacesKeepsModeAndLeavesNoTemporary)
{
    ScopedStateRoot root;
    const std::string file = joinPath(root.path(), "fax.ini");
    const mode_t oldMask = ::umask(022);
    const bool created = writeFileAtomic(file, "one");
    ::umask(oldMask);
    ASSERT_TRUE(created);
    EXPECT_EQ(modeOf(file), 0644u); // a new file: 0666 less the umask, not the temporary's 0600

    const FileStamp before = fileStamp(file);
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    ASSERT_TRUE(writeFileAtomic(file, "two, longer"));
    EXPECT_EQ(readTextFile(file), "two, longer");
    EXPECT_EQ(modeOf(file), 0640u);
    EXPECT_NE(fileStamp(file), before);
    EXPECT_EQ(folderEntries(root.path()), std::vector<std::string>{"fax.ini"});

    ASSERT_TRUE(writeFileAtomic(file, ""));
    EXPECT_EQ(readTextFile(file), "");

    // The owner stays where the process may keep it (only root may give a file away).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        ASSERT_TRUE(writeFileAtomic(file, "three"));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(modeOf(file), 0640u);
    }
    // The file handed back is the one at the path, as the path shows it afterwards.
    FileDescriptor written;
    ASSERT_TRUE(writeFileAtomic(file, "four", nullptr, {}, &written));
    EXPECT_EQ(openFileStamp(written.get()), fileStamp(file));
    ASSERT_TRUE(copyFileAtomic(file, file + ".bak"));
    EXPECT_EQ(readTextFile(file + ".bak"), readTextFile(file));
    EXPECT_EQ(folderEntries(root.path()), (std::vector<std::string>{"fax.ini", "fax.ini.bak"}));
}

// What the suite makes in the user's private area (the hive's folder and the application data
// folders) only the user may read, whatever the umask; elsewhere only the owner may change it
// (0644 and 0755 at most, less the umask), and a replaced file keeps its mode but for writing by
// group and others.
TEST(PrivateArea, WhatIsMadeThereIsTheUsersAloneWhateverTheUmask)
{
    ScopedStateRoot root;
    const std::string shared = joinPath(root.path(), "shared/books");
    const std::string data = joinPath(root.path(), "home/.local/share");
    // A folder kept private outside the area (a trial run's sending log, say) holds the user's alone too.
    struct Case {
        std::string folder;
        bool own, kept = false;
    } const cases[] = {
        {joinPath(data, "qelta/phonebook"), true},
        {joinPath(root.path(), "user"), true},
        {joinPath(root.path(), "home/.local/state/resultmonitor/pending"), true},
        {shared, false},
        {joinPath(root.path(), "trial/log"), true, true},
    };
    for (const mode_t umask : {mode_t{022}, mode_t{0}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.folder + " umask " + std::to_string(umask));
            const mode_t file = c.own ? 0600 : 0644 & ~umask, folder = c.own ? 0700 : 0755 & ~umask;
            const std::string existing = joinPath(c.folder, "existing.pbk");
            const mode_t previous = ::umask(umask);
            const bool made = (c.kept ? keepFolderPrivate(c.folder) : createDirectories(c.folder))
                              && writeFileAtomic(joinPath(c.folder, "new.pbk"), "new")
                              && createFolder(joinPath(c.folder, "00000001"))
                              && createFileForWriting(joinPath(c.folder, "00000001/desktop.xml")).valid()
                              && copyFileAtomic(joinPath(c.folder, "new.pbk"), joinPath(c.folder, "00000001/job.tif"))
                              && FileLock(joinPath(c.folder, "HKCU.reg")).locked()
                              && createOwnFile(joinPath(c.folder, "job.prn"), O_WRONLY | O_EXCL).valid();
            ::umask(previous);
            ASSERT_TRUE(made);
            EXPECT_EQ(modeOf(c.folder), folder);
            EXPECT_EQ(modeOf(joinPath(c.folder, "new.pbk")), file);
            EXPECT_EQ(modeOf(joinPath(c.folder, "00000001")), folder);
            EXPECT_EQ(modeOf(joinPath(c.folder, "00000001/desktop.xml")), file);
            EXPECT_EQ(modeOf(joinPath(c.folder, "00000001/job.tif")), file);
            EXPECT_EQ(modeOf(joinPath(c.folder, "HKCU.reg.lock")), file);
            // A job stream, which holds the fax number and any pass code, is the user's alone wherever it goes.
            EXPECT_EQ(modeOf(joinPath(c.folder, "job.prn")), 0600u);
            // A file replaced keeps its mode only outside the private area, and others lose writing.
            writeTextFile(existing, "old");
            ASSERT_EQ(::chmod(existing.c_str(), 0666), 0);
            ASSERT_TRUE(writeFileAtomic(existing, "replaced"));
            EXPECT_EQ(modeOf(existing), c.own ? 0600u : 0644u);
            EXPECT_EQ(readTextFile(existing), "replaced");
        }
        // The levels above the private area (the home, its .local) are the suite's too.
        for (const char* level : {"home", "home/.local", "shared", "trial"})
            EXPECT_EQ(modeOf(joinPath(root.path(), level)), 0755 & ~umask) << level << " umask " << umask;
        for (const char* level : {"home", "user", "shared", "trial"})
            std::filesystem::remove_all(joinPath(root.path(), level));
    }
    // The application data folder is made private with the suite's levels; the home's levels are not.
    const mode_t previous = ::umask(022);
    ASSERT_TRUE(createDirectories(joinPath(data, "qelta/logs")));
    ::umask(previous);
    EXPECT_EQ(modeOf(joinPath(root.path(), "home/.local")), 0755u);
    EXPECT_EQ(modeOf(data), 0700u);
    // Where the private area ends: the machine's folder, a sibling whose name starts alike, a way out.
    EXPECT_TRUE(isPrivatePath(joinPath(root.path(), "user//HKCU.reg")));
    EXPECT_FALSE(isPrivatePath(joinPath(root.path(), "machine/HKLM.reg")));
    EXPECT_FALSE(isPrivatePath(joinPath(root.path(), "home/.local/shared/x")));
    EXPECT_FALSE(isPrivatePath(joinPath(data, "../../Documents/cover.cvr")));

    // A home reached through a link: its folders are the same through the link and by their real path.
    std::filesystem::remove_all(joinPath(root.path(), "home"));
    const std::string real = joinPath(root.path(), "disk/users/ann");
    ASSERT_TRUE(createDirectories(real));
    ASSERT_EQ(::symlink(real.c_str(), joinPath(root.path(), "home").c_str()), 0);
    ASSERT_TRUE(createDirectories(joinPath(data, "qelta")));
    ASSERT_TRUE(createDirectories(joinPath(real, ".local/shared")));
    const struct {
        std::string path;
        bool own;
    } linked[] = {
        {joinPath(data, "qelta/book.xml"), true},
        {joinPath(real, ".local/share/qelta/book.xml"), true},
        {joinPath(real, ".local/share/qelta/new/deeper/book.xml"), true},
        {joinPath(real, ".local/share"), true},
        {joinPath(real, ".local/shared/book.xml"), false},
        {joinPath(real, ".local"), false},
        {joinPath(root.path(), "disk/users/ann/.local/share/../shared/x"), false},
    };
    for (const auto& l : linked) {
        EXPECT_EQ(isPrivatePath(l.path), l.own) << l.path;
        {
            // One operation's checks on the files of a folder answer alike, also after a first look.
            const PrivateCheckScope scope(joinPath(real, ".local/share/qelta"));
            EXPECT_EQ(isPrivatePath(l.path), l.own) << l.path << " in a scope";
            EXPECT_EQ(isPrivatePath(l.path), l.own) << l.path << " in a scope, again";
        }
        if (!l.path.ends_with("book.xml"))
            continue;
        ::umask(0);
        const bool made = createDirectories(parentPath(l.path)) && writeFileAtomic(l.path, "x");
        ::umask(previous);
        ASSERT_TRUE(made) << l.path;
        EXPECT_EQ(modeOf(l.path), l.own ? 0600u : 0644u) << l.path;
        EXPECT_EQ(modeOf(parentPath(l.path)), l.own ? 0700u : 0755u) << l.path;
    }
}

// Within one operation's scope the levels below its folder are looked at on every check: an entry
// folder that another user holds by the next open is refused then, as without a scope.
TEST(PrivateArea, AScopeLooksAtTheLevelsBelowItsFolderEveryTime)
{
    ScopedStateRoot root;
    const std::string logs = joinPath(root.path(), "home/.local/share/qelta/logs");
    const std::string entry = joinPath(logs, "00000001");
    ASSERT_TRUE(createDirectories(entry));
    const PrivateCheckScope scope(logs);
    ASSERT_TRUE(createFileForWriting(joinPath(entry, "desktop.xml")).valid());
    ASSERT_TRUE(FileLock(joinPath(logs, "root.xml")).locked());
    if (::geteuid() != 0)
        return; // only root can give the entry's folder to another user
    ASSERT_EQ(::chown(entry.c_str(), 65534, 65534), 0);
    std::error_code error;
    EXPECT_FALSE(createFileForWriting(joinPath(entry, "desktop.xml"), &error).valid());
    EXPECT_EQ(error, std::errc::permission_denied);
    EXPECT_EQ(error.message(), entry + " belongs to user 65534, not to this user");
    std::string text;
    EXPECT_EQ(readFile(joinPath(entry, "desktop.xml"), text, 1024), ReadStatus::Failed);
    EXPECT_FALSE(writeFileAtomic(joinPath(entry, "desktop.xml"), "x"));
    EXPECT_TRUE(FileLock(joinPath(logs, "root.xml")).locked()) << "the folder itself is still the user's";
}

// Folders and files an earlier run left open to others are mended: the owner's bits stay, links
// are not followed, another user's files are moved aside, and nothing outside the area changes.
TEST(PrivateArea, MendingTakesFromOthersWhatTheyMayDo)
{
    ScopedStateRoot root;
    const std::string qelta = joinPath(root.path(), "home/.local/share/qelta");
    const std::string entry = joinPath(qelta, "logs/00000001");
    const std::string outside = joinPath(root.path(), "shared");
    const mode_t previous = ::umask(022);
    for (const std::string& folder : {entry, outside})
        ASSERT_EQ(std::filesystem::create_directories(folder), true);
    ::umask(previous);
    for (const std::string& folder : {qelta, joinPath(qelta, "logs"), entry, outside})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const struct {
        std::string path;
        mode_t before, after;
    } files[] = {
        {joinPath(entry, "desktop.xml"), 0644, 0600},
        {joinPath(qelta, "book.pbk"), 0640, 0600},
        {joinPath(qelta, "readonly.pbk"), 0444, 0400},
        {joinPath(outside, "cover.cvr"), 0644, 0644},
    };
    for (const auto& f : files) {
        writeTextFile(f.path, "x");
        ASSERT_EQ(::chmod(f.path.c_str(), f.before), 0);
    }
    ASSERT_EQ(::symlink(joinPath(outside, "cover.cvr").c_str(), joinPath(qelta, "link.cvr").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), joinPath(qelta, "linked").c_str()), 0);
    const std::string others = joinPath(qelta, "others.pbk");
    if (::geteuid() == 0) {
        writeTextFile(others, "x");
        ASSERT_EQ(::chmod(others.c_str(), 0644), 0);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
    }

    mendPrivateFolder(outside);
    mendPrivateFolder(qelta);
    for (const std::string& folder : {qelta, joinPath(qelta, "logs"), entry})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_EQ(modeOf(outside), 0755u);
    for (const auto& f : files)
        EXPECT_EQ(modeOf(f.path), f.after) << f.path;
    if (::geteuid() == 0) {
        EXPECT_FALSE(pathExists(others));
        EXPECT_EQ(modeOf(others + ".foreign"), 0644u);
    }
}

// At start the folders the private area lies in are readied: what an earlier umask left open loses
// writing by others, a private folder that another user put in its place (a link of theirs) is moved
// aside from the user's own folder and never entered, and a home of another user's (a start under
// another user with that user's HOME) is left as it is, with nothing made or written there.
TEST(PrivateArea, TheFoldersItLiesInAreReadiedAtStart)
{
    ScopedStateRoot root;
    const std::string home = joinPath(root.path(), "home"), local = joinPath(home, ".local");
    const std::string share = joinPath(local, "share"), state = joinPath(local, "state");
    const std::string theirs = joinPath(root.path(), "theirs");
    auto namesIn = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_TRUE(std::filesystem::create_directories(state));
    for (const std::string& folder : {home, local, state})
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_TRUE(std::filesystem::create_directories(joinPath(theirs, "qelta")));
        writeTextFile(joinPath(theirs, "qelta/book.pbk"), "theirs");
        ASSERT_EQ(::symlink(theirs.c_str(), share.c_str()), 0);
        for (const std::string& p : {theirs, joinPath(theirs, "qelta"), joinPath(theirs, "qelta/book.pbk"), share})
            ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    }
    EXPECT_TRUE(mendPrivateRoots().empty());
    EXPECT_EQ(modeOf(home), 0755u) << "a home the suite made loses what others may do there";
    EXPECT_EQ(modeOf(local), 0755u);
    EXPECT_EQ(modeOf(state), 0755u);
    if (asRoot) {
        EXPECT_EQ(namesIn(theirs), std::vector<std::string>{"qelta"});
        EXPECT_EQ(namesIn(joinPath(theirs, "qelta")), std::vector<std::string>{"book.pbk"});
        EXPECT_EQ(namesIn(local), (std::vector<std::string>{"share.foreign", "state"}));
        // The stores make the user's own folder in its place.
        ASSERT_TRUE(createDirectories(joinPath(share, "qelta/phonebook")));
        EXPECT_TRUE(isOwnFolder(share));
        EXPECT_EQ(modeOf(share), 0700u);
    }
    if (!asRoot)
        return;

    // A home of another user's: nothing is moved, mended, made or written there.
    std::filesystem::remove_all(home);
    const std::string book = joinPath(share, "qelta/book.pbk");
    ASSERT_TRUE(std::filesystem::create_directories(joinPath(share, "qelta")));
    writeTextFile(book, "ann's");
    for (const auto& e : std::filesystem::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(local.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(book.c_str(), 0644), 0);
    const auto foreign = mendPrivateRoots();
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(foreign[0].path, home);
    EXPECT_EQ(foreign[0].owner, 65534u);
    mendPrivateFolder(joinPath(share, "qelta"));
    EXPECT_EQ(modeOf(local), 0777u);
    EXPECT_EQ(modeOf(book), 0644u);
    EXPECT_FALSE(mayUsePath(book));
    EXPECT_FALSE(createDirectories(joinPath(share, "qelta/phonebook")));
    EXPECT_FALSE(createDirectories(joinPath(state, "resultmonitor/pending")));
    EXPECT_FALSE(createFileForWriting(book).valid());
    EXPECT_FALSE(writeFileAtomic(book, "root's"));
    // The suite's own reads refuse the folder too, so the bytes are read past it.
    std::ifstream kept(book, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "ann's");
    EXPECT_EQ(namesIn(local), std::vector<std::string>{"share"});
    EXPECT_EQ(namesIn(joinPath(share, "qelta")), std::vector<std::string>{"book.pbk"});

    // A relocated root of another user's (root trying a user's trial tree): answered alone, and
    // nothing below it is looked at or changed.
    ASSERT_EQ(::chown(root.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(local.c_str(), 0777), 0);
    const auto rootsOwner = mendPrivateRoots();
    ASSERT_EQ(rootsOwner.size(), 1u);
    EXPECT_EQ(rootsOwner[0].path, root.path());
    EXPECT_EQ(rootsOwner[0].why, ForeignFolder::Why::StateRoot);
    EXPECT_EQ(modeOf(local), 0777u);
}

// A level above the user's folders that root left behind (a program run under sudo -E, say) may
// stand there while neither group nor others may write it: the user's own start uses the folders
// below it and changes nothing of it, and names it when the suite's folder is not made there yet
// (nothing could be saved). Another user's level, or root's that others may write, is refused and
// named with its owner (root's with how its owner mends it), and nothing below it is moved aside,
// read or written; a refusal is told by the failure it gave, never by a later one of another path
// (a folder of root's alone). Run as the user nobody in the layout without a relocated root, as a
// start and its stores meet it.
TEST(PrivateArea, ALevelAboveTheFoldersMayBeRootsWhenOnlyRootMayWriteIt)
{
    if (::geteuid() != 0)
        return; // only root can give the levels to others
    constexpr uid_t kUser = 65534;
    using Why = ForeignFolder::Why;
    struct Case {
        const char* level;
        uid_t owner;
        mode_t mode;
        bool usable;
        Why why = Why::OtherUser;
        bool fresh = false; // the suite's folder is not made below the level yet
    } const cases[] = {
        {".config", 0, 0755, true},
        {".local", 0, 0755, true},
        {".local", 0, 01777, true},
        {".config", 65533, 0755, false},
        {".local", 0, 0777, false, Why::OthersMayWrite},
        {".local", 65533, 0700, false},
        {".config", 0, 0755, false, Why::NotWritable, true},
    };
    for (const Case& c : cases) {
        const std::string base = newTopFolder("qelta-levels");
        ASSERT_FALSE(base.empty());
        const std::string home = joinPath(base, "home"), level = joinPath(home, c.level);
        SCOPED_TRACE(level + " of user " + std::to_string(c.owner) + " mode " + std::to_string(c.mode));
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
        const std::string err = joinPath(base, "stderr");
        const std::string closed = joinPath(base, "closed"); // root's alone
        ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
        const std::string book = joinPath(home, ".local/share/qelta/Office.xml");
        const std::string entry = joinPath(home, ".local/share/qelta/logs/00000002");
        // The user's start and stores, in the layout a user's own run has.
        auto asUser = [&](const std::function<int()>& body) {
            return runInChild([&] {
                const int out = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
                if (out < 0 || ::dup2(out, 2) < 0 || !becomeUserAt(kUser, home))
                    return 100;
                return body();
            });
        };
        const RegValue before = RegValue::string("before");
        ASSERT_EQ(asUser([&] {
                      RegistryKey key;
                      const bool ok = createDirectories(joinPath(home, ".local/state")) && mendPrivateRoots().empty()
                                      && RegistryKey::create(Hive::CurrentUser, kProductKey, key) == RegStatus::Ok
                                      && key.set("Setting", before) == RegStatus::Ok
                                      && createDirectories(joinPath(parentPath(entry), "00000001"))
                                      && writeFileAtomic(book, "<book><ann/></book>");
                      return ok ? 0 : 1;
                  }),
                  0);
        if (c.fresh)
            std::filesystem::remove_all(joinPath(level, "qelta"));
        if (c.owner == 0) {
            ASSERT_EQ(::chown(level.c_str(), 0, 0), 0);
        } else {
            // Another user's folder in the level's place, as if planted there.
            ASSERT_EQ(::rename(level.c_str(), (level + ".mine").c_str()), 0);
            ASSERT_EQ(::mkdir(level.c_str(), 0700), 0);
            ASSERT_EQ(::chown(level.c_str(), c.owner, c.owner), 0);
        }
        ASSERT_EQ(::chmod(level.c_str(), c.mode), 0);

        const bool settings = c.level == std::string(".config");
        const std::string probe = settings ? joinPath(home, ".config/qelta/probe") : book;
        const std::string reason = foreignFolderText({level, static_cast<unsigned>(c.owner), c.why});
        const int start = asUser([&] {
            const auto foreign = mendPrivateRoots();
            RegistryKey key;
            RegValue value;
            std::string text;
            int failed = 0;
            if (RegistryKey::open(Hive::CurrentUser, kProductKey, key) != RegStatus::Ok
                || key.query("Setting", value) != RegStatus::Ok || value.text() != "before")
                failed |= 1;
            if (key.set("New", RegValue::string("saved")) != RegStatus::Ok)
                failed |= 2;
            if (readFile(book, text, 1024) != ReadStatus::Ok || text != "<book><ann/></book>"
                || !writeFileAtomic(book, "<book><ann/><bob/></book>"))
                failed |= 4;
            if (!createFolder(entry) || !createFileForWriting(joinPath(entry, "desktop.xml")).valid()
                || !FileLock(joinPath(parentPath(entry), "root.xml")).locked())
                failed |= 8;
            if (foreign.size() != (c.usable ? 0u : 1u))
                failed |= 16;
            else if (!c.usable && (foreign[0].path != level || foreign[0].owner != c.owner || foreign[0].why != c.why))
                failed |= 32;
            // A refusal's reason names the level and its owner; a level that is only not writable
            // is the system's "Permission denied".
            errno = 0;
            const std::string said = c.why == Why::NotWritable ? std::strerror(EACCES) : reason;
            std::error_code refusal;
            if (!c.usable
                && ((c.fresh ? createDirectories(parentPath(probe), &refusal)
                             : createFileForWriting(probe, &refusal).valid())
                    || errno != EACCES || refusal != std::errc::permission_denied
                    || withSystemError("the book cannot be saved", refusal) != "the book cannot be saved: " + said))
                failed |= 64;
            // A later failure of its own on another path is the system's, whatever was refused before.
            const std::string x = joinPath(closed, "x"), deniedText = x + ": " + std::strerror(EACCES);
            if (::open(x.c_str(), O_RDONLY | O_CLOEXEC) >= 0 || errno != EACCES
                || systemErrorText() != std::strerror(EACCES) || withSystemError(x, errno) != deniedText)
                failed |= 128;
            std::error_code denied;
            if (createFileForWriting(x, &denied).valid() || denied != std::errc::permission_denied
                || withSystemError(x, denied) != deniedText)
                failed |= 256;
            return failed;
        });
        const std::string said = readTextFile(err);
        if (c.usable) {
            EXPECT_EQ(start, 0);
            EXPECT_EQ(said.find("user 0"), std::string::npos) << said;
            // The settings, the books and the log are where they were: nothing was moved aside.
            EXPECT_TRUE(pathExists(joinPath(home, ".config/qelta")));
            EXPECT_TRUE(pathExists(joinPath(entry, "desktop.xml")));
            EXPECT_EQ(readTextFile(book), "<book><ann/><bob/></book>");
        } else {
            EXPECT_EQ(start, settings ? 1 | 2 : 4 | 8) << "nothing below the level is used, all else is";
            EXPECT_NE(said.find(reason), std::string::npos) << said;
            if (c.why == Why::OthersMayWrite) {
                EXPECT_NE(said.find("chmod go-w " + level), std::string::npos) << said;
            }
            EXPECT_EQ(said.find("Start the program"), std::string::npos) << said;
            std::vector<std::string> names, kept{".config", ".local"};
            for (const auto& e : std::filesystem::directory_iterator(home))
                names.push_back(e.path().filename().string());
            if (c.owner != 0)
                kept.push_back(std::string(c.level) + ".mine");
            std::sort(names.begin(), names.end());
            std::sort(kept.begin(), kept.end());
            EXPECT_EQ(names, kept) << "nothing is moved aside";
        }
        std::filesystem::remove_all(base);
    }
}

// Another user who may write the home swaps ~/.local, again and again, for a link to a tree of
// theirs or for a folder of theirs while its owner keeps writing the log and a phone book there:
// nothing of the owner's is made or changed in the other user's folders, their files stay as they
// were, and all the owner made is in the owner's own folders (a write that met a swapped level
// fails instead).
TEST(PrivateArea, ALevelSwappedWhileTheOwnerWritesIsNeverFollowed)
{
    if (::geteuid() != 0)
        return; // only root can act as two users
    constexpr uid_t kOwner = 65534, kOther = 65533;
    constexpr auto kRun = std::chrono::seconds(3);
    const std::string base = newTopFolder("qelta-swap");
    ASSERT_FALSE(base.empty());
    const std::string home = joinPath(base, "home"), theirs = joinPath(base, "theirs");
    const std::string qelta = joinPath(home, ".local/share/qelta");
    // The other user's tree, reached through a link, and a folder of theirs in the home.
    for (const std::string& tree : {joinPath(theirs, ".local"), joinPath(home, ".swapdir")}) {
        ASSERT_TRUE(std::filesystem::create_directories(joinPath(tree, "share/qelta/logs")));
        writeTextFile(joinPath(tree, "share/qelta/Office.xml"), "<book>theirs</book>");
        writeTextFile(joinPath(tree, "share/qelta/logs/root.xml"), "<log>theirs</log>");
    }
    ASSERT_TRUE(std::filesystem::create_directories(qelta));
    ASSERT_EQ(::symlink(joinPath(theirs, ".local").c_str(), joinPath(home, ".swaplink").c_str()), 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(base)) {
        const bool other = e.path().string().starts_with(theirs) || e.path().filename().string().starts_with(".swap")
                           || e.path().string().starts_with(joinPath(home, ".swapdir"));
        ASSERT_EQ(::lchown(e.path().c_str(), other ? kOther : kOwner, other ? kOther : kOwner), 0);
        // The other user lets anyone write their folders: what lands there is kept.
        if (other && e.is_directory() && !e.is_symlink()) {
            ASSERT_EQ(::chmod(e.path().c_str(), 0777), 0);
        }
    }
    ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
    ASSERT_EQ(::chown(home.c_str(), kOwner, kOwner), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0777), 0); // a home that an older run under umask 000 left open
    auto treeOf = [](const std::string& folder) {
        std::vector<std::string> seen;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            seen.push_back(e.path().string() + " " + std::to_string(st.st_uid) + " " + readTextFile(e.path()));
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    const auto theirsBefore = treeOf(theirs), swapdirBefore = treeOf(joinPath(home, ".swapdir"));
    const auto deadline = std::chrono::steady_clock::now() + kRun;

    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0)
            ::_exit(100);
        const std::string local = joinPath(home, ".local");
        for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
            const std::string swap = joinPath(home, round % 2 == 0 ? ".swaplink" : ".swapdir");
            if (::renameat2(AT_FDCWD, local.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0)
                ::_exit(101);
            if (::renameat2(AT_FDCWD, local.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) != 0)
                ::_exit(102);
        }
        ::_exit(0);
    }
    const int wrote = runInChild(
        [&] {
            if (!becomeUserAt(kOwner, home))
                return 100;
            const std::string book = joinPath(qelta, "Office.xml"), logs = joinPath(qelta, "logs");
            int landed = 0;
            for (int n = 0; std::chrono::steady_clock::now() < deadline; ++n) {
                const std::string entry = joinPath(logs, std::to_string(n));
                {
                    const PrivateCheckScope scope(logs);
                    if (createDirectories(entry)) {
                        const FileDescriptor desktop = createFileForWriting(joinPath(entry, "desktop.xml"));
                        if (desktop.valid())
                            writeAll(desktop.get(), "<entry/>");
                    }
                    const FileLock index(joinPath(logs, "root.xml"));
                    landed += writeFileAtomic(joinPath(logs, "root.xml"), "<log>" + std::to_string(n) + "</log>");
                }
                const FileLock lock(book);
                std::string text;
                if (readFile(book, text, 1024) != ReadStatus::Ok)
                    writeFileAtomic(book, "<book/>"); // a load that found no book saves an empty one
                removeFile(joinPath(entry, "gone.tmp"));
                listFiles(logs, "*");
            }
            return landed > 0 ? 0 : 1;
        },
        20);
    int status = 0;
    ASSERT_EQ(::waitpid(swapper, &status, 0), swapper);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the swaps themselves failed";
    EXPECT_EQ(wrote, 0) << "the owner's writes between the swaps land";
    EXPECT_EQ(treeOf(theirs), theirsBefore);
    EXPECT_EQ(treeOf(joinPath(home, ".swapdir")), swapdirBefore);
    // All the owner made is the owner's, in the owner's own folders.
    for (const auto& e : std::filesystem::recursive_directory_iterator(joinPath(home, ".local"))) {
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, kOwner) << e.path();
    }
    std::filesystem::remove_all(base);
}

TEST(WriteFileAtomic, FailsCleanly)
{
    ScopedStateRoot root;
    std::error_code ec;
    EXPECT_FALSE(writeFileAtomic(joinPath(root.path(), "no/such/folder/f"), "x", &ec));
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

    // A folder in the way of the target: the rename fails and the temporary goes away.
    ASSERT_TRUE(createDirectories(joinPath(root.path(), "taken")));
    EXPECT_FALSE(writeFileAtomic(joinPath(root.path(), "taken"), "x", &ec));
    EXPECT_TRUE(ec);
    EXPECT_TRUE(folderEntries(root.path()).empty());

    // What the new content names must be flushed first: when a file flushed along fails, the old
    // content stays and the temporary goes away; with every flush done, the content is replaced.
    const std::string index = joinPath(root.path(), "index.xml");
    writeTextFile(index, "old");
    const int closed[] = {-1};
    EXPECT_FALSE(writeFileAtomic(index, "new", &ec, closed));
    EXPECT_EQ(ec, std::errc::bad_file_descriptor);
    EXPECT_EQ(readTextFile(index), "old");
    EXPECT_EQ(folderEntries(root.path()), std::vector<std::string>{"index.xml"});
    const FileDescriptor named = createFileForWriting(joinPath(root.path(), "taken/entry"));
    const FileDescriptor folders[] = {openFolder(root.path()), openFolder(joinPath(root.path(), "taken"))};
    ASSERT_TRUE(named.valid() && folders[0].valid() && folders[1].valid() && writeAll(named.get(), "entry"));
    const int along[] = {named.get(), folders[0].get(), folders[1].get()};
    EXPECT_TRUE(writeFileAtomic(index, "new", &ec, along));
    EXPECT_EQ(readTextFile(index), "new");

    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    const std::string folder = joinPath(root.path(), "readonly");
    const std::string file = joinPath(folder, "f.ini");
    writeTextFile(file, "old");
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_FALSE(writeFileAtomic(file, "new", &ec));
    EXPECT_EQ(ec, std::errc::permission_denied);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(readTextFile(file), "old");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"f.ini"});
}

TEST(WriteFileAtomic, RemoveStaleTemporariesTakesOnlyThatFilesLeftovers)
{
    ScopedStateRoot root;
    const std::string file = joinPath(root.path(), "data.ini");
    writeTextFile(file, "keep");
    const std::vector<std::string> keep{".data.ini.tmp-12345", ".data.ini.tmp-1234567", ".data.ini.tmp-123456.bak",
                                        ".other.ini.tmp-123456", ".data.ini.tmp-123456x", "data.ini.tmp-123456"};
    for (const auto& name : keep)
        writeTextFile(joinPath(root.path(), name), "k");
    writeTextFile(joinPath(root.path(), ".data.ini.tmp-abcDEF"), "stale");
    writeTextFile(joinPath(root.path(), ".data.ini.tmp-0a1b2c"), "stale");

    removeStaleTemporaries(file);
    std::vector<std::string> expected = keep;
    expected.push_back("data.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderEntries(root.path()), expected);
}

// A start takes away the work folder of a run that ended, and only that: whatever else lies in the
// temporary folder stays, whatever its name, and so does a work folder that holds anything the
// program does not make there.
TEST(WorkFolders, AStartTakesOnlyTheFoldersOfEndedRunsThatHoldNothingButWorkFiles)
{
    ScopedStateRoot root;
    const std::string temp = joinPath(root.path(), "tmp");
    ASSERT_TRUE(createDirectories(temp));
    const auto ended = startProgram("/bin/true", {});
    ASSERT_TRUE(ended);
    ASSERT_EQ(waitProgram(*ended), 0);
    const std::string gone = std::to_string(ended->pid), live = std::to_string(::getppid());
    const WorkFileNames ours = [](std::string_view name, long pid) {
        if (name.starts_with('.'))
            name.remove_prefix(1);
        return name.starts_with("FAX" + std::to_string(pid) + "-");
    };
    const bool root_ = ::geteuid() == 0;
    const struct {
        const char* what;
        std::string name;
        std::function<void(const std::string& path)> make;
        bool taken;
    } cases[] = {
        {"an ended run's work files", "work-" + gone + "-Ab12Cd", [&](const std::string& p) {
             writeTextFile(p + "/FAX" + gone + "-x1y2z3.tif", "page");
             writeTextFile(p + "/.FAX" + gone + "-x1y2z3.tif.tmp-a1b2c3", "half");
         }, true},
        {"an ended run's empty folder", "work-" + gone + "-Zz99Yy", [](const std::string&) {}, true},
        {"a user's file among work files", "work-" + gone + "-Qq11Rr", [&](const std::string& p) {
             writeTextFile(p + "/FAX" + gone + "-a.tif", "page");
             writeTextFile(p + "/notes.odt", "the user's");
         }, false},
        {"another run's work file", "work-" + gone + "-Pp22Ss", [&](const std::string& p) {
             writeTextFile(p + "/FAX" + live + "-a.tif", "page");
         }, false},
        {"a folder in it", "work-" + gone + "-Oo33Tt", [&](const std::string& p) {
             ASSERT_TRUE(createDirectories(p + "/FAX" + gone + "-sub"));
         }, false},
        {"a link in it", "work-" + gone + "-Nn44Uu", [&](const std::string& p) {
             ASSERT_EQ(::symlink("/etc/hostname", (p + "/FAX" + gone + "-l").c_str()), 0);
         }, false},
        {"a live run's folder", "work-" + live + "-Mm55Vv", [&](const std::string& p) {
             writeTextFile(p + "/FAX" + live + "-a.tif", "page");
         }, false},
        {"a folder others may enter", "work-" + gone + "-Ll66Ww", [&](const std::string& p) {
             ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
         }, false},
        {"a name without the unique part", "work-" + gone + "-abc", [](const std::string&) {}, false},
        {"a name of another program", "other-" + gone + "-Kk77Xx", [](const std::string&) {}, false},
        {"another user's folder", "work-" + gone + "-Jj88Yy", [&](const std::string& p) {
             if (root_) {
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             }
         }, !root_},
    };
    for (const auto& c : cases) {
        const std::string path = joinPath(temp, c.name);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << c.what;
        c.make(path);
    }
    // A link named as a work folder, to an ended run's folder elsewhere; flat files of earlier versions.
    const std::string elsewhere = joinPath(root.path(), "elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    writeTextFile(elsewhere + "/FAX" + gone + "-a.tif", "page");
    ASSERT_EQ(::symlink(elsewhere.c_str(), joinPath(temp, "work-" + gone + "-Ii99Zz").c_str()), 0);
    const std::vector<std::string> flat{"FAX2024-03-invoice.pdf", "FAX99999-notes.odt", "FAX" + gone + "-x.tif"};
    for (const std::string& name : flat)
        writeTextFile(joinPath(temp, name), "the user's");

    removeEndedWorkFolders(temp, "work-", ours);
    for (const auto& c : cases)
        EXPECT_EQ(!pathExists(joinPath(temp, c.name)), c.taken) << c.what;
    EXPECT_TRUE(pathExists(joinPath(temp, "work-" + gone + "-Ii99Zz")));
    EXPECT_EQ(readTextFile(elsewhere + "/FAX" + gone + "-a.tif"), "page");
    EXPECT_EQ(readTextFile(joinPath(temp, "work-" + gone + "-Qq11Rr/notes.odt")), "the user's");
    std::vector<std::string> flatKept = flat;
    std::sort(flatKept.begin(), flatKept.end());
    EXPECT_EQ(folderEntries(temp), flatKept);

    // A run's own folder goes at its end with its work files, unless it holds something else.
    const auto mine = makeWorkFolder(temp, "work-");
    ASSERT_TRUE(mine);
    EXPECT_EQ(fileNameOf(*mine).size(), std::string("work-").size() + std::to_string(::getpid()).size() + 7);
    EXPECT_EQ(modeOf(*mine), 0700u);
    writeTextFile(*mine + "/FAX" + std::to_string(::getpid()) + "-p.tif", "page");
    writeTextFile(*mine + "/kept.txt", "the user's");
    EXPECT_FALSE(removeWorkFolder(*mine, ours));
    EXPECT_EQ(folderEntries(*mine).size(), 2u);
    ASSERT_EQ(::unlink((*mine + "/kept.txt").c_str()), 0);
    EXPECT_TRUE(removeWorkFolder(*mine, ours));
    EXPECT_FALSE(pathExists(*mine));
}

TEST(CreateTempFile, UniqueNamesWithPrefixAndSuffix)
{
    ScopedStateRoot root;
    const auto a = createTempFile(root.path(), "job-", ".tif");
    const auto b = createTempFile(root.path(), "job-", ".tif");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    for (const auto& p : {*a, *b}) {
        EXPECT_EQ(parentPath(p), root.path());
        EXPECT_TRUE(fileNameOf(p).starts_with("job-")) << p;
        EXPECT_TRUE(p.ends_with(".tif")) << p;
        EXPECT_EQ(fileNameOf(p).size(), 4u + 6u + 4u) << p;
        EXPECT_EQ(fileStamp(p).size, 0u);
    }
    std::error_code ec;
    EXPECT_FALSE(createTempFile(joinPath(root.path(), "missing"), "x", {}, &ec));
    EXPECT_TRUE(ec);
}

TEST(HeldFolder, FilesAreMadeAndRenamedInTheFolderHeldWhateverItsPathBecomes)
{
    ScopedStateRoot root;
    const std::string path = root.path() + "/work", moved = root.path() + "/moved", theirs = root.path() + "/theirs";
    ASSERT_TRUE(createDirectories(path) && createDirectories(theirs));
    const HeldFolder held = HeldFolder::open(path);
    ASSERT_TRUE(held.valid());
    EXPECT_TRUE(held.isOwn());
    // The folder is moved away and a link to another takes its path.
    ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(theirs.c_str(), path.c_str()), 0);
    const auto made = held.createTempFile("cvr", ".TIF");
    ASSERT_TRUE(made);
    writeTextFile(held.pathOf(*made), "picture"); // as a library that takes only paths writes it
    EXPECT_TRUE(held.rename(*made, "Sales.TQC.TIF"));
    EXPECT_EQ(folderEntries(moved), std::vector<std::string>{"Sales.TQC.TIF"});
    EXPECT_EQ(readTextFile(moved + "/Sales.TQC.TIF"), "picture");
    EXPECT_TRUE(std::filesystem::is_empty(theirs));
    EXPECT_FALSE(HeldFolder::open(path).valid()) << "a link is never held";
    // Names are single components.
    EXPECT_EQ(held.pathOf("../x"), "");
    EXPECT_FALSE(held.rename("Sales.TQC.TIF", "../x"));
    EXPECT_FALSE(held.createTempFile("a/", ".TIF"));
}

TEST(FileLock, ExcludesOtherThreads)
{
    ScopedStateRoot root;
    const std::string path = joinPath(root.path(), "sub/shared.ini"); // the lock creates the folder
    std::atomic<int> sequence{0};
    int holderReleased = -1, waiterAcquired = -1;
    auto held = std::make_unique<FileLock>(path);
    ASSERT_TRUE(held->locked()) << held->error().message();
    std::thread waiter([&] {
        FileLock lock(path);
        waiterAcquired = sequence.fetch_add(1);
        EXPECT_TRUE(lock.locked());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // give the waiter a chance to jump the lock
    holderReleased = sequence.fetch_add(1);
    FileLock moved(std::move(*held)); // a move keeps the lock
    held.reset();
    EXPECT_TRUE(moved.locked());
    moved = FileLock(joinPath(root.path(), "other")); // assigning drops the old lock
    waiter.join();
    EXPECT_LT(holderReleased, waiterAcquired);

    // A bounded wait gives up while another holds the lock, and says so; once it is free it locks.
    const FileLock holder(path);
    const FileLock impatient(path, std::chrono::milliseconds(30));
    EXPECT_FALSE(impatient.locked());
    EXPECT_TRUE(impatient.busy()) << impatient.error().message();
}

TEST(FileLock, ExcludesOtherProcesses)
{
    ScopedStateRoot root;
    const std::string path = joinPath(root.path(), "shared.ini");
    const std::string folder = joinPath(root.path(), "covers");
    ASSERT_TRUE(createDirectories(folder));
    // A lock file beside the file, and a lock on a folder that leaves nothing in it.
    const std::function<FileLock()> locks[] = {[&] { return FileLock(path); }, [&] { return FileLock::onFolder(folder); }};
    for (const auto& makeLock : locks) {
        const std::string journal = joinPath(root.path(), "journal");
        removeFile(journal);
        int locked[2], go[2];
        ASSERT_EQ(::pipe(locked), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const FileLock lock = makeLock();
            char c = lock.locked() ? 'L' : 'E';
            if (::write(locked[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1)
                ::_exit(2);
            ::usleep(100 * 1000); // the parent is meanwhile blocked on the lock (or wrongly got it)
            appendLine(journal, "child releases\n");
            ::_exit(0); // exiting closes the lock file and so releases the lock
        }
        char c = 0;
        ASSERT_EQ(::read(locked[0], &c, 1), 1);
        ASSERT_EQ(c, 'L');
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        {
            const FileLock lock = makeLock();
            EXPECT_TRUE(lock.locked());
            appendLine(journal, "parent acquires\n");
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readTextFile(journal), "child releases\nparent acquires\n");
        for (int fd : {locked[0], locked[1], go[0], go[1]})
            ::close(fd);
    }
    EXPECT_TRUE(folderEntries(folder).empty());
    EXPECT_FALSE(FileLock::onFolder(joinPath(root.path(), "missing")).locked());
}

TEST(MatchesWildcard, CaseInsensitiveStarsAndQuestionMarks)
{
    EXPECT_TRUE(matchesWildcard("cover.xml", "*.xml"));
    EXPECT_TRUE(matchesWildcard("COVER.XML", "*.xml"));
    EXPECT_TRUE(matchesWildcard("job12.tqc", "*.TQC"));
    EXPECT_FALSE(matchesWildcard("cover.xml.bak", "*.xml"));
    EXPECT_FALSE(matchesWildcard("coverxml", "*.xml"));
    EXPECT_TRUE(matchesWildcard("a1.tif", "a?.tif"));
    EXPECT_FALSE(matchesWildcard("a.tif", "a?.tif"));
    EXPECT_FALSE(matchesWildcard("a12.tif", "a?.tif"));
    EXPECT_TRUE(matchesWildcard("fax-2024-07.log", "fax*20*-*.log"));
    EXPECT_TRUE(matchesWildcard("abcbcd", "*bc*d"));
    EXPECT_TRUE(matchesWildcard("x", "**?**"));
    EXPECT_TRUE(matchesWildcard("", "*"));
    EXPECT_TRUE(matchesWildcard("", ""));
    EXPECT_FALSE(matchesWildcard("a", ""));
    EXPECT_FALSE(matchesWildcard("", "?"));

    const std::string many(5000, 'a');
    EXPECT_FALSE(matchesWildcard(many, "*a*a*a*a*b"));
    EXPECT_FALSE(matchesWildcard(many, "*a*a*a*a*a*a*a*a*a*a*a*a*?b*"));
    EXPECT_TRUE(matchesWildcard(many + "b", "*a*a*a*a*b"));
}

TEST(ListFiles, SortedMatchingRegularFilesOnly)
{
    ScopedStateRoot root;
    for (const char* name : {"b.xml", "A.XML", "c.txt", "a.xml"})
        writeTextFile(joinPath(root.path(), name), "x");
    ASSERT_TRUE(createDirectories(joinPath(root.path(), "folder.xml")));
    ASSERT_EQ(::symlink("missing", joinPath(root.path(), "dangling.xml").c_str()), 0);
    EXPECT_EQ(listFiles(root.path(), "*.xml"), (std::vector<std::string>{"A.XML", "a.xml", "b.xml"}));
    EXPECT_TRUE(listFiles(joinPath(root.path(), "missing"), "*").empty());
}
