/*
 * Exercises the component layer: GUID text parsing, length-prefixed BSTR strings with their UTF-8
 * and UTF-16 conversions, per-thread initialisation counting, and object creation from classes
 * registered under ClassesRoot. Creation tests run inside a ScopedStateRoot so registry writes
 * land in a fresh state root. They register the sample server through its own DllRegisterServer
 * export. They also hold an Initialised guard, because creation on an uninitialised thread returns
 * CO_E_NOTINITIALIZED. Class objects registered in process are consulted before the registry,
 * which lets the last test swap in Fake.
 */
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/tests/support/sample_server.h"
#include "platform/tests/support/test_support.h"
#include "platform/unicode.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace platform::com;
using qelta::test::ScopedStateRoot;

namespace {

// Reads the unnamed default value of a key under ClassesRoot. A key that cannot be opened, or that
// has no default value, yields the sentinel "<missing>", which the unregistration checks compare
// against.
std::string defaultValue(const std::string& path)
{
    RegistryKey key;
    RegValue value;
    if (RegistryKey::open(Hive::ClassesRoot, path, key) != RegStatus::Ok || key.query("", value) != RegStatus::Ok)
        return "<missing>";
    return value.text();
}

// Registers the sample server in the current state root through its own export.
void registerSample()
{
    // Loads the library by bare file name. Its resolved path is what registration writes under
    // InprocServer32, as a later check compares against Library::load(...)->path().
    auto library = Library::load("SampleServer.dll");
    ASSERT_TRUE(library) << Library::lastError();
    // The ASSERT_ macros return only from this void helper, so a caller carries on after a failure
    // here, though gtest still marks the test failed.
    const auto reg = library->function<DllRegisterServerFn>("DllRegisterServer");
    ASSERT_TRUE(reg);
    ASSERT_EQ(reg(), S_OK);
}

// A thread whose component layer is initialised for the test's lifetime.
struct Initialised {
    // initializeThread counts nested calls, so each guard pairs exactly one uninitializeThread
    // with its own initialise and leaves the thread as it found it.
    Initialised() { initializeThread(); }
    ~Initialised() { uninitializeThread(); }
};

// Answers Increment with a fixed 1000 instead of a running count. This lets a test tell an object
// made by this in-process factory from one made by the registered server, whose first Increment
// gives 1.
class Fake : public Object<ISampleCounter> {
public:
    HRESULT Increment(int32_t* value) override
    {
        *value = 1000;
        return S_OK;
    }
};

} // namespace

TEST(Guid, TextFormRoundTrips)
{
    // guid() is usable in a constant expression, so the static_assert checks the field split at
    // compile time: Data1, Data2 and Data3 take the first three groups, and Data4 holds the
    // remaining eight bytes in order.
    constexpr GUID g = guid("{381B3FA1-5C3F-458F-9772-EA21921EA70D}");
    static_assert(g.Data1 == 0x381B3FA1 && g.Data2 == 0x5C3F && g.Data3 == 0x458F && g.Data4[0] == 0x97 && g.Data4[7] == 0x0D);
    EXPECT_EQ(guidToString(g), "{381B3FA1-5C3F-458F-9772-EA21921EA70D}");
    GUID parsed;
    // Parsing accepts lower case without braces. The rejected inputs are empty text, an unbalanced
    // brace, a string one digit short, a wrong separator and a non-hex digit.
    EXPECT_TRUE(parseGuid("381b3fa1-5c3f-458f-9772-ea21921ea70d", parsed));
    EXPECT_EQ(parsed, g);
    for (const char* bad : {"", "{381B3FA1-5C3F-458F-9772-EA21921EA70D", "381B3FA1-5C3F-458F-9772-EA21921EA70", "381B3FA1x5C3F-458F-9772-EA21921EA70D",
                            "{381B3FA1-5C3F-458F-9772-EA21921EA7GD}"})
        EXPECT_FALSE(parseGuid(bad, parsed)) << bad;
}

TEST(Bstr, LengthPrefixNullAndConversion)
{
    // Null counts as an empty BSTR: its length is 0, its ANSI text is empty, and freeString
    // accepts it.
    EXPECT_EQ(stringLength(nullptr), 0u);
    EXPECT_EQ(ansiFromBstr(nullptr), "");
    freeString(nullptr);

    Bstr b("caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80");
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(stringLength(b.get()), 8u) << "the emoji takes a surrogate pair";
    uint32_t prefix;
    // The four bytes before the first character hold the length, and memcpy reads them without an
    // unaligned load. Eight UTF-16 units of two bytes each give 16; the terminator after them is
    // not counted.
    std::memcpy(&prefix, reinterpret_cast<const char*>(b.get()) - 4, 4);
    EXPECT_EQ(prefix, 16u) << "the prefix counts bytes";
    EXPECT_EQ(b.get()[8], u'\0');
    EXPECT_EQ(b.ansi(), "caf\xC3\xA9 \xE6\x97\xA5\xF0\x9F\x98\x80");

    // What cannot be mapped becomes '?', each malformed sequence once.
    EXPECT_EQ(utf8ToUtf16("a\xFF" "b\xC3"), u"a?b?");
    // As with the truncated lead byte above, one malformed sequence spanning several bytes yields
    // a single '?' rather than one per byte.
    EXPECT_EQ(utf8ToUtf16("\xE6\x97"), u"?");
    EXPECT_EQ(utf8ToUtf16("\xED\xA0\x80"), u"?") << "an encoded surrogate is malformed";
    // In the UTF-16 to UTF-8 direction an unpaired surrogate likewise becomes '?'.
    EXPECT_EQ(utf16ToUtf8(u"x\xD800y"), "x?y");

    // Bytes that are not UTF-8 (a Latin-1 file name) cross a BSTR each as an unpaired surrogate and
    // come back unchanged, beside whatever decodes; an unpaired surrogate that carries no byte is '?'.
    for (const std::string_view bytes : {std::string_view("caf\xE9.TQC"), std::string_view("\xFF\xFE\x80"),
                                         std::string_view("\xE6\x97" "a"), std::string_view("\xED\xA0\x80"),
                                         std::string_view("\xF0\x9F\x98\x80\xC3"), std::string_view("\xC0\xAF\xF5"),
                                         std::string_view("a\0\x80", 3)})
        EXPECT_EQ(Bstr(bytes).ansi(), bytes) << ::testing::PrintToString(bytes);
    // A byte that fails to decode becomes U+DC00 plus its value (0xE9 becomes 0xDCE9), while valid
    // sequences decode normally. ansi() maps such surrogates back to their bytes, which is how the
    // loop above round-trips.
    EXPECT_EQ(view(Bstr("caf\xE9 \xC3\xA9").get()), u"caf\xDCE9 \xE9");
    // adopt takes ownership of what allocString returned, so no freeString is needed here, unlike
    // raw below. The lone high surrogate becomes '?'. 0xDC41 and 0xDC7F would carry bytes below
    // 0x80, and 0xDD00 lies past the byte range, so each of them becomes '?' as well.
    const Bstr lone = Bstr::adopt(allocString(u"\xD800x\xDC41\xDC7F\xDD00"));
    EXPECT_EQ(lone.ansi(), "?x???");

    // Embedded NULs survive.
    BSTR raw = allocString(std::u16string(u"a\0b", 3));
    // The length comes from the prefix, not from a scan for NUL, so the embedded NUL counts and
    // the result is 3.
    EXPECT_EQ(stringLength(raw), 3u);
    freeString(raw);
}

TEST(ComRuntime, ThreadInitialisationCounts)
{
    // The count is per thread, so a fresh thread starts uninitialised and cannot disturb other
    // tests. The first initialise gives S_OK and a nested one S_FALSE, and the thread stays
    // initialised until the calls balance.
    std::thread([] {
        EXPECT_FALSE(threadInitialized());
        EXPECT_EQ(initializeThread(), S_OK);
        EXPECT_EQ(initializeThread(), S_FALSE);
        uninitializeThread();
        EXPECT_TRUE(threadInitialized());
        uninitializeThread();
        EXPECT_FALSE(threadInitialized());
        EXPECT_EQ(initializeThread(), S_OK);
        uninitializeThread();
    }).join();
}

TEST(ComRuntime, CreatesRegisteredServersByClassAndProgramId)
{
    ScopedStateRoot root;
    registerSample();
    const std::string clsid = guidToString(CLSID_SampleCounter);
    // Registration writes the class name, the server path, the versioned and version-independent
    // ProgIDs, and the reverse ProgID-to-CLSID and CurVer links.
    EXPECT_EQ(defaultValue("CLSID\\" + clsid), "SampleCounter Class");
    EXPECT_EQ(defaultValue("CLSID\\" + clsid + "\\InprocServer32"), Library::load("SampleServer.dll")->path());
    EXPECT_EQ(defaultValue("CLSID\\" + clsid + "\\ProgID"), "Sample.Counter.1");
    EXPECT_EQ(defaultValue("CLSID\\" + clsid + "\\VersionIndependentProgID"), "Sample.Counter");
    EXPECT_EQ(defaultValue("Sample.Counter.1\\CLSID"), clsid);
    EXPECT_EQ(defaultValue("Sample.Counter\\CurVer"), "Sample.Counter.1");

    Ptr<ISampleCounter> counter;
    // A registered class still cannot be created before this thread is initialised.
    EXPECT_EQ(createInstance(CLSID_SampleCounter, 23, counter), CO_E_NOTINITIALIZED);
    Initialised init;
    // Each of these context values creates a fresh object whose first Increment gives 1.
    // CLSCTX_LOCAL_SERVER for the same class gets REGDB_E_CLASSNOTREG.
    for (uint32_t context : {1u, 7u, 23u}) {
        ASSERT_EQ(createInstance(CLSID_SampleCounter, context, counter), S_OK) << context;
        int32_t n = 0;
        EXPECT_EQ(counter->Increment(&n), S_OK);
        EXPECT_EQ(n, 1) << "a new object each time";
    }
    EXPECT_EQ(createInstance(CLSID_SampleCounter, CLSCTX_LOCAL_SERVER, counter), REGDB_E_CLASSNOTREG);

    // ProgID lookup accepts both the versioned and the version-independent name, and ignores case.
    for (const char* progId : {"Sample.Counter", "Sample.Counter.1", "sample.counter"}) {
        ASSERT_EQ(createInstance(progId, 23, counter), S_OK) << progId;
        CLSID found;
        EXPECT_EQ(classIdFromProgId(progId, found), S_OK);
        EXPECT_EQ(found, CLSID_SampleCounter);
    }
    // An unknown ProgID gives CO_E_CLASSSTRING and leaves counter empty, dropping the object it
    // held before.
    EXPECT_EQ(createInstance("No.Such.Thing", 23, counter), CO_E_CLASSSTRING);
    EXPECT_FALSE(counter);

    // Interfaces and identity.
    ASSERT_EQ(createInstance(CLSID_SampleCounter, 23, counter), S_OK);
    Ptr<IUnknown> unknown1, unknown2;
    // Two IUnknown queries on one object must return the same pointer; that shared pointer is the
    // object's identity.
    EXPECT_EQ(counter->QueryInterface(IUnknown::iid, unknown1.out()), S_OK);
    EXPECT_EQ(counter->QueryInterface(IUnknown::iid, unknown2.out()), S_OK);
    EXPECT_EQ(unknown1.get(), unknown2.get());
    Ptr<IDispatch> dispatch;
    EXPECT_EQ(counter->QueryInterface(IDispatch::iid, dispatch.out()), S_OK);
    Ptr<IClassFactory> notThere;
    EXPECT_EQ(counter->QueryInterface(IClassFactory::iid, notThere.out()), E_NOINTERFACE);
    EXPECT_FALSE(notThere);
    EXPECT_EQ(counter->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
}

TEST(ComRuntime, MissingOrBrokenServersFailCleanly)
{
    ScopedStateRoot root;
    Initialised init;
    Ptr<ISampleCounter> counter;
    // In a fresh state root nothing is registered yet.
    EXPECT_EQ(createInstance(CLSID_SampleCounter, 23, counter), REGDB_E_CLASSNOTREG);

    // Registered, but the library is not in the library folder.
    ServerClass gone{CLSID_SampleCounter, "Gone", "Gone.Thing.1", "Gone.Thing", "Apartment", nullptr};
    // Registration accepts any path. Creation then reports CO_E_DLLNOTFOUND when the named library
    // is not in the library folder.
    ASSERT_EQ(registerServerClass(gone, "/opt/elsewhere/libGoneServer.so"), S_OK);
    EXPECT_EQ(createInstance("Gone.Thing", 23, counter), CO_E_DLLNOTFOUND);

    // Registered as a library that exports no class objects.
    ASSERT_EQ(registerServerClass(gone, "/anywhere/libSampleLib.so"), S_OK);
    // Registering the class again repoints it to a library that loads but exports no class
    // objects, giving CO_E_ERRORINDLL.
    EXPECT_EQ(createInstance(CLSID_SampleCounter, 23, counter), CO_E_ERRORINDLL);

    // A server asked for a class it does not serve.
    constexpr CLSID other = guid("{1DE97850-5A28-491D-BD04-13C01E0216EF}");
    ServerClass wrong{other, "Wrong", nullptr, nullptr, "Apartment", nullptr};
    ASSERT_EQ(registerServerClass(wrong, "libSampleServer.so"), S_OK);
    // The sample server loads but refuses a class it does not serve.
    EXPECT_EQ(createInstance(other, 23, counter), CLASS_E_CLASSNOTAVAILABLE);

    // Unregistering removes both the CLSID key and the ProgID keys. A second call on keys already
    // gone still returns S_OK.
    ASSERT_EQ(unregisterServerClass(gone), S_OK);
    EXPECT_EQ(defaultValue("CLSID\\" + guidToString(CLSID_SampleCounter)), "<missing>");
    EXPECT_EQ(defaultValue("Gone.Thing"), "<missing>");
    EXPECT_EQ(unregisterServerClass(gone), S_OK) << "removing twice is fine";
}

TEST(ComRuntime, InProcessFakesComeFirst)
{
    ScopedStateRoot root;
    registerSample();
    Initialised init;
    auto* factory = new ClassFactory<Fake>();
    // The AddRef and Release around registerClassObject balance the test's own reference; the
    // factory is reached afterwards only through the registration.
    factory->AddRef();
    registerClassObject(CLSID_SampleCounter, factory);
    factory->Release();

    Ptr<ISampleCounter> counter;
    // The in-process registration is consulted before the registry, so the ProgID resolves to Fake
    // and Increment gives 1000.
    ASSERT_EQ(createInstance("Sample.Counter", 23, counter), S_OK);
    int32_t n = 0;
    counter->Increment(&n);
    EXPECT_EQ(n, 1000);

    // Registering nullptr clears the in-process entry, so creation falls back to the registered
    // server, whose new object gives 1.
    registerClassObject(CLSID_SampleCounter, nullptr);
    ASSERT_EQ(createInstance("Sample.Counter", 23, counter), S_OK);
    counter->Increment(&n);
    EXPECT_EQ(n, 1);
}
