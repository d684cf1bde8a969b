// Named endpoints found and posted to across processes.
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/tests/support/test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace platform;
using qelta::test::helperProgram;
using qelta::test::readTextFile;
using qelta::test::ScopedStateRoot;

namespace {

// Waits (boundedly) until a helper has written its file.
std::string waitForFile(const std::string& path)
{
    // Polls every 20 ms, up to 500 times (about ten seconds), then reads the file either way, so a
    // helper that never writes makes the caller's checks fail instead of hanging the test.
    for (int i = 0; i < 500 && !pathExists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return readTextFile(path);
}

} // namespace

TEST(Endpoint, RegisteredMessagesAreUniquePerNameAcrossProcesses)
{
    // Four worker processes each register all 27 names and write name-number pairs. The checks
    // require one number per name across processes, every number within 0xC000 to 0xFFFF, and no
    // number shared by two names.
    ScopedStateRoot root;
    // Names of every kind, with two whose hashes once gave one number; each process registers all of
    // them, in its own order.
    std::vector<std::string> names{"qelta-msg-188", "qelta-msg-294", "QELTA-LogEvent"};
    for (int i = 0; i < 24; ++i)
        names.push_back("Name-" + std::to_string(i));
    std::vector<StartedProgram> workers;
    for (int w = 0; w < 4; ++w) {
        std::vector<std::string> args{"messages", root.path() + "/out" + std::to_string(w)};
        for (size_t i = 0; i < names.size(); ++i)
            args.push_back(names[(i * (w + 1) + static_cast<size_t>(w)) % names.size()]); // w+1 and 27 share no factor
        // All workers start before any is waited on, so their registrations can overlap in time.
        auto p = startProgram(helperProgram("platform_test_worker"), args);
        ASSERT_TRUE(p);
        workers.push_back(*p);
    }
    for (const auto& p : workers)
        EXPECT_EQ(waitProgram(p), 0);
    std::map<std::string, uint32_t> numberOf;
    for (int w = 0; w < 4; ++w) {
        std::istringstream lines(readTextFile(root.path() + "/out" + std::to_string(w)));
        std::string name;
        uint32_t number = 0;
        // Each output line holds a name followed by its number.
        while (lines >> name >> number) {
            EXPECT_GE(number, 0xC000u) << name;
            EXPECT_LE(number, 0xFFFFu) << name;
            // emplace keeps the first process's number for a name, so a later process reporting a
            // different number fails the comparison.
            auto [it, added] = numberOf.emplace(name, number);
            EXPECT_EQ(it->second, number) << name << " differs between processes";
        }
    }
    // Every name must have been reported. Together with the set size below, this means no two
    // names share a number.
    ASSERT_EQ(numberOf.size(), names.size());
    std::set<uint32_t> numbers;
    for (const auto& [name, number] : numberOf)
        numbers.insert(number);
    EXPECT_EQ(numbers.size(), names.size()) << "two names share a number";
    // A differently cased spelling returns the number another process registered.
    EXPECT_EQ(registerMessage("qelta-logevent"), numberOf["QELTA-LogEvent"]) << "names ignore case";
    // An empty name, a 256-character name and a name with a line break are each refused with 0.
    for (const std::string& bad : {std::string(), std::string(256, 'n'), std::string("line\nbreak")})
        EXPECT_EQ(registerMessage(bad), 0u);
}

TEST(Endpoint, FolderOpenToOthersOrLinksInItAreRefused)
{
    ScopedStateRoot root;
    const std::string folder = endpointFolder();
    std::string error;
    // Two endpoints of one class, so one endpoint's socket can be made to point at the other's.
    auto first = Endpoint::create("QELTA-A", "one", &error);
    ASSERT_TRUE(first) << error;
    auto second = Endpoint::create("QELTA-A", "two", &error);
    ASSERT_TRUE(second) << error;

    // A link in place of an endpoint's socket or handle lock reaches nobody.
    const auto base = [&](EndpointHandle h) {
        // Builds the per-handle base name, "h-" plus eight lower-case hex digits, to which ".sock"
        // or ".lock" is appended. The name is 10 characters plus NUL, which fits in 16 bytes.
        char name[16];
        std::snprintf(name, sizeof name, "h-%08x", h);
        return folder + "/" + name;
    };
    // First's socket is replaced by a link to second's. The post to first must fail, and second
    // must receive nothing, so the link was not followed.
    ASSERT_EQ(::unlink((base(first->handle()) + ".sock").c_str()), 0);
    ASSERT_EQ(::symlink((base(second->handle()) + ".sock").c_str(), (base(first->handle()) + ".sock").c_str()), 0);
    EXPECT_FALSE(postMessage(first->handle(), 0xC000, 1, 2));
    PostedMessage m;
    EXPECT_FALSE(second->receive(m, 50)) << "the post went through the link";
    const EndpointHandle unused = first->handle() ^ 1;
    // A handle derived from first's gets only a lock that is a link to second's lock, and
    // endpointExists must not take it for a live endpoint.
    ASSERT_EQ(::symlink((base(second->handle()) + ".lock").c_str(), (base(unused) + ".lock").c_str()), 0);
    EXPECT_FALSE(endpointExists(unused));

    // A folder that others may enter, or that is no folder of ours, stops every endpoint.
    const std::string elsewhere = root.path() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    // Attempt 0 opens the folder to group and others. Attempt 1 moves it aside and puts a link to
    // a folder of ours in its place. Either way creation, lookup and message registration all
    // refuse, and the error names the endpoint folder.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 0) {
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        } else {
            ASSERT_EQ(::rename(folder.c_str(), (folder + ".old").c_str()), 0);
            ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
        }
        EXPECT_FALSE(Endpoint::create("QELTA-B", "", &error));
        EXPECT_NE(error.find("endpoint folder"), std::string::npos) << error;
        EXPECT_EQ(findEndpoint("QELTA-A", "two"), 0u);
        EXPECT_EQ(registerMessage("QELTA-Other"), 0u);
    }
}

// A full endpoint folder (a file size limit of 0 fails each write as a full disk does) takes no
// endpoint, says why, and keeps none of the handle locks its try made.
TEST(Endpoint, AFolderThatTakesNoWritesTakesNoEndpointAndKeepsNoLockFiles)
{
    ScopedStateRoot root;
    const std::string folder = endpointFolder();
    // The warm-up makes the folder exist, so the later refusal comes from writing in it, not from
    // making it.
    ASSERT_TRUE(Endpoint::create("QELTA-A", "warm-up")); // the folder is made
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With the file size limit at 0, a write raises SIGXFSZ, which would end the process. Ignoring
    // the signal turns it into a failed write instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = saved;
    full.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    std::string error;
    bool busy = true;
    auto refused = Endpoint::createUnlessBusy("QELTA-B", "full", {}, &busy, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // The limit and signal handler are restored before any check, so a failed check cannot leave
    // the process unable to write.
    EXPECT_FALSE(refused);
    // busy stays false because the refusal is a write failure, not another endpoint holding the
    // name.
    EXPECT_FALSE(busy);
    EXPECT_NE(error.find("cannot write in it"), std::string::npos) << error;
    EXPECT_EQ(listFiles(folder, "h-*.lock"), std::vector<std::string>{}) << "a try keeps no handle lock";
    std::string again;
    // Once writes work again, the same class and title can be taken, so the failed try left
    // nothing that blocks them. A null busy pointer is accepted.
    EXPECT_TRUE(Endpoint::createUnlessBusy("QELTA-B", "full", {}, nullptr, &again)) << again;
}

TEST(Endpoint, FallbackFolderIsPrivate)
{
    // Runs in a child because it unsets QELTA_ROOT and XDG_RUNTIME_DIR, which would otherwise
    // change the environment of later tests.
    const int result = qelta::test::runInChild([] {
        ::unsetenv("QELTA_ROOT");
        ::unsetenv("XDG_RUNTIME_DIR");
        const std::string folder = endpointFolder();
        auto e = Endpoint::create("QELTA-FallbackTest", std::to_string(::getpid()));
        struct stat st {};
        // With both variables unset, the folder must be /tmp/qelta- plus the user id. lstat
        // confirms it is a real folder and not a link, owned by the effective user, with no group
        // or other bits.
        const bool ok = folder == "/tmp/qelta-" + std::to_string(::getuid()) && e && ::lstat(folder.c_str(), &st) == 0
                        && S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0 && st.st_uid == ::geteuid();
        return ok ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST(Endpoint, FindPostReceiveAndGoAway)
{
    ScopedStateRoot root;
    // Nothing exists yet in the fresh state root.
    EXPECT_EQ(findEndpoint("QELTA-UI2APP_CLASS", "QELTA-UI2APP_MAIN"), 0u);
    std::string error;
    auto endpoint = Endpoint::create("QELTA-UI2APP_CLASS", "QELTA-UI2APP_MAIN", &error);
    ASSERT_TRUE(endpoint) << error;
    const EndpointHandle h = endpoint->handle();
    EXPECT_NE(h, 0u);
    // The class matches without regard to case, but the title must match exactly, so another title
    // finds nothing.
    EXPECT_EQ(findEndpoint("qelta-ui2app_class", "QELTA-UI2APP_MAIN"), h) << "class names ignore case";
    EXPECT_EQ(findEndpoint("QELTA-UI2APP_CLASS", "other title"), 0u);
    EXPECT_TRUE(endpointExists(h));

    // One live endpoint per class and title.
    EXPECT_FALSE(Endpoint::create("QELTA-UI2APP_CLASS", "QELTA-UI2APP_MAIN", &error));
    EXPECT_FALSE(error.empty());

    PostedMessage m;
    // With no wait given, receive returns false on an empty queue.
    EXPECT_FALSE(endpoint->receive(m)) << "nothing posted yet";
    ASSERT_TRUE(postMessage(h, 1124, 2, 1815));
    // A negative lParam must survive the trip unchanged.
    ASSERT_TRUE(postMessage(h, 1124, 1, -7));
    ASSERT_TRUE(endpoint->receive(m, 1000));
    EXPECT_EQ(m.message, 1124u);
    EXPECT_EQ(m.wParam, 2u);
    EXPECT_EQ(m.lParam, 1815);
    ASSERT_TRUE(endpoint->receive(m, 1000));
    EXPECT_EQ(m.lParam, -7) << "posts arrive in order";
    EXPECT_TRUE(m.text.empty());

    // A text rides along up to its limit; a longer one is not posted at all.
    const std::string longest(kMaxPostText, 'p');
    ASSERT_TRUE(postMessage(h, 0xC001, 0, 0, longest));
    EXPECT_FALSE(postMessage(h, 0xC001, 0, 0, longest + "x"));
    // The text is counted by length, so the embedded NUL arrives intact.
    ASSERT_TRUE(postMessage(h, 0xC001, 0, 0, std::string_view("a\0b", 3)));
    ASSERT_TRUE(endpoint->receive(m, 1000));
    EXPECT_EQ(m.text, longest);
    ASSERT_TRUE(endpoint->receive(m, 1000));
    EXPECT_EQ(m.text, std::string("a\0b", 3));
    EXPECT_FALSE(endpoint->receive(m, 100)) << "the refused post never arrived";

    // Destroying the endpoint unregisters it: the handle stops resolving, posts to it fail, and
    // the class and title can be created again.
    endpoint.reset();
    EXPECT_EQ(findEndpoint("QELTA-UI2APP_CLASS", "QELTA-UI2APP_MAIN"), 0u);
    EXPECT_FALSE(endpointExists(h));
    EXPECT_FALSE(postMessage(h, 1, 2, 3)) << "a gone endpoint takes no posts";
    EXPECT_TRUE(Endpoint::create("QELTA-UI2APP_CLASS", "QELTA-UI2APP_MAIN")) << "the name is free again";
}

TEST(Endpoint, HandlesAreUniqueWhileRegistered)
{
    ScopedStateRoot root;
    std::vector<std::unique_ptr<Endpoint>> all;
    std::set<EndpointHandle> handles;
    // 200 endpoints alive at once must get 200 distinct handles. Handle 0 takes no posts, and
    // findEndpoint uses 0 for "not found".
    for (int i = 0; i < 200; ++i) {
        all.push_back(Endpoint::create("C", "title " + std::to_string(i)));
        ASSERT_TRUE(all.back());
        handles.insert(all.back()->handle());
    }
    EXPECT_EQ(handles.size(), 200u);
    EXPECT_FALSE(postMessage(0, 1, 1, 1));
}

TEST(Endpoint, PostsReachAnotherProcess)
{
    ScopedStateRoot root;
    const std::string file = root.path() + "/served";
    // The worker serves an endpoint, writes its handle as decimal text to the file, and writes the
    // message it receives to file.post before exiting.
    auto p = startProgram(helperProgram("platform_test_worker"), {"endpoint-serve", "QELTA-RTNAPP_CLASS", "QELTA-RTNAPP_MAIN", file});
    ASSERT_TRUE(p);
    const std::string handleText = waitForFile(file);
    ASSERT_FALSE(handleText.empty());
    const EndpointHandle h = findEndpoint("QELTA-RTNAPP_CLASS", "QELTA-RTNAPP_MAIN");
    EXPECT_EQ(std::to_string(h), handleText);
    // While the worker holds the class and title, this process cannot create the same pair.
    EXPECT_FALSE(Endpoint::create("QELTA-RTNAPP_CLASS", "QELTA-RTNAPP_MAIN")) << "held by the other process";
    ASSERT_TRUE(postMessage(h, 49152, 4, 31));
    EXPECT_EQ(waitProgram(*p), 0);
    EXPECT_EQ(readTextFile(file + ".post"), "49152 4 31");
}

TEST(Endpoint, AKilledOwnerLeavesNoEndpointBehind)
{
    ScopedStateRoot root;
    const std::string file = root.path() + "/held";
    // The worker holds an endpoint with an empty title and writes its handle to the file.
    auto p = startProgram(helperProgram("platform_test_worker"), {"endpoint-hold", "QELTA-PhoneBookDialogs", "", file});
    ASSERT_TRUE(p);
    const EndpointHandle h = static_cast<EndpointHandle>(std::stoul(waitForFile(file)));
    EXPECT_EQ(findEndpoint("QELTA-PhoneBookDialogs", ""), h);
    ::kill(p->pid, SIGKILL);
    waitProgram(*p);
    EXPECT_EQ(findEndpoint("QELTA-PhoneBookDialogs", ""), 0u);
    EXPECT_FALSE(endpointExists(h));
    EXPECT_FALSE(postMessage(h, 1, 1, 1));
    EXPECT_TRUE(Endpoint::create("QELTA-PhoneBookDialogs", "")) << "a dead owner's name can be taken";
}

TEST(Endpoint, FoundByClassAloneAndTakenOnlyWhenNoneIsBusy)
{
    ScopedStateRoot root;
    // findEndpointByClass ignores titles and matches the class without regard to case.
    EXPECT_EQ(findEndpointByClass("QELTA-PhoneBookEditor"), 0u);
    auto editor = Endpoint::create("QELTA-PhoneBookEditor", "Office - Phone book editor");
    ASSERT_TRUE(editor);
    EXPECT_EQ(findEndpointByClass("qelta-phonebookeditor"), editor->handle()) << "classes match without regard to case";
    EXPECT_EQ(findEndpointByClass("QELTA-PhoneBookDialogs"), 0u);

    bool busy = false;
    std::string why;
    // createUnlessBusy refuses while any listed class has a live endpoint and sets busy, telling
    // that refusal apart from a failure.
    EXPECT_FALSE(Endpoint::createUnlessBusy("QELTA-PhoneBookDialogs", "", {"QELTA-PhoneBookEditor"}, &busy, &why));
    EXPECT_TRUE(busy) << why;
    editor.reset();
    EXPECT_EQ(findEndpointByClass("QELTA-PhoneBookEditor"), 0u);
    // With the editor gone, the same request succeeds and busy is reset to false.
    auto dialogs = Endpoint::createUnlessBusy("QELTA-PhoneBookDialogs", "", {"QELTA-PhoneBookEditor"}, &busy);
    ASSERT_TRUE(dialogs);
    EXPECT_FALSE(busy);
    // Its own class and title are tested too; another title of the class is no conflict.
    EXPECT_FALSE(Endpoint::createUnlessBusy("QELTA-PhoneBookDialogs", "", {}, &busy));
    EXPECT_TRUE(busy);
    EXPECT_TRUE(Endpoint::createUnlessBusy("QELTA-PhoneBookDialogs", "other", {}, &busy));
    // The editor is refused while a live dialogs endpoint exists, because dialogs is listed as a
    // conflict.
    EXPECT_FALSE(Endpoint::createUnlessBusy("QELTA-PhoneBookEditor", "x", {"QELTA-PhoneBookDialogs"}, &busy));
    EXPECT_TRUE(busy);
}
