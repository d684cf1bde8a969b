// The phone book component as its callers reach it: registered, created by ProgID or CLSID.
#include "phonebook/store/IBookmanagerTool.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/ole_date.h"
#include "platform/process.h"
#include "platform/tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <ctime>
#include <sys/resource.h>

using namespace platform;
using namespace platform::com;
using qelta::test::readTextFile;
using qelta::test::ScopedStateRoot;
using qelta::test::writeTextFile;

namespace {

// Each test gets its own ScopedStateRoot, loads and registers the component library, creates the
// tool by ProgID and asks it for its phone book directory. The directory starts empty, so the book
// at path, Office.xml, does not exist until open() makes it from the empty-book template.
class PhoneBookTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        initializeThread();
        // lastError is streamed into the assertion so a load failure shows the loader's reason.
        library = Library::load("booktool.dll");
        ASSERT_TRUE(library) << Library::lastError();
        const auto reg = library->function<DllRegisterServerFn>("DllRegisterServer");
        ASSERT_TRUE(reg);
        // Registration has to succeed first: the ProgID used on the next line only resolves once
        // DllRegisterServer has run.
        ASSERT_EQ(reg(), S_OK);
        ASSERT_EQ(createInstance(kBookmanagerToolProgId, 7, tool), S_OK);
        Bstr dir;
        // The directory comes from the tool, so path follows wherever the component keeps its
        // books.
        ASSERT_EQ(tool->GetPhonebookDirectory(dir.out()), S_OK);
        directory = dir.ansi();
        ASSERT_TRUE(isDirectory(directory));
        path = directory + "/Office.xml";
    }
    void TearDown() override
    {
        // The interface pointer is released while the thread is still initialized; uninitializing
        // first would leave it to be released afterwards.
        tool = nullptr;
        uninitializeThread();
    }

    void open() { ASSERT_EQ(tool->Initiate(Bstr(path).get()), S_OK); }

    // Creates a record in the root folder (1) with fixed initial "R", number "0123", reception
    // confirm 1, sub-address "55" and pass code "66", and returns its id. EXPECT rather than
    // ASSERT keeps the test running on failure, and -1 then comes back.
    int32_t address(const std::string& name, int32_t type, int32_t favorite, int32_t fcode)
    {
        int32_t id = -1;
        EXPECT_EQ(tool->CreateNewAddress(Bstr(name).get(), 1, type, Bstr("R").get(), favorite, Bstr("0123").get(), 1,
                                         fcode, Bstr("55").get(), Bstr("66").get(), 0, &id),
                  S_OK);
        return id;
    }

    ScopedStateRoot root;
    std::shared_ptr<Library> library;
    Ptr<IBookmanagerTool> tool;
    std::string directory, path;
};

TEST_F(PhoneBookTool, NothingButFourMethodsBeforeABookIsOpen)
{
    int32_t n = 0, m = 0;
    Bstr s;
    DATE d = 0;
    // Every call runs in the initializer, in this order, before any check; the index in a failure
    // message points into this array. The 24 calls cover reading, listing, changing and group
    // methods.
    const HRESULT refused[] = {
        tool->GetRecordInfo(11, &n, s.out(), &m),
        tool->GetRecordValue(11, Bstr("faxNumber").get(), s.out()),
        tool->FindRecords(1, 0x13, &n, &m),
        tool->GetRecordID(1, 0, &n),
        tool->CloseRecords(1),
        tool->FindFolders(&n, &m),
        tool->GetFolderID(1, 0, &n),
        tool->CloseFolders(1),
        tool->GetFolderInfo(1, &n, s.out()),
        tool->DeleteRecord(11, 1),
        tool->UpdateRecordValue(11, Bstr("faxNumber").get(), Bstr("1").get()),
        tool->RemoveFolder(11),
        tool->MoveRecord(11, 1, 1),
        tool->RenameFolder(11, Bstr("x").get()),
        tool->CreateNewRecord(0, Bstr("x").get(), 1, &n, 0),
        tool->FlushRecord(11, 0),
        tool->AddRecordValue(11, 0, Bstr("faxNumber").get(), Bstr("1").get()),
        tool->CreateNewAddress(Bstr("x").get(), 1, 0, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, 0, &n),
        tool->CreateNewGroup(Bstr("g").get(), 1, &n, 0),
        tool->AddRecord2Group(11, 12),
        tool->FlushGroup(11, 0),
        tool->GetRecordCountInGroup(11, &n),
        tool->GetRecordIDInGroup(11, 0, &n),
        tool->GetRecordInfo2(11, &n, &m),
    };
    for (size_t i = 0; i < std::size(refused); ++i)
        EXPECT_EQ(refused[i], S_FALSE) << "method " << i;

    // The four that work without a book: an empty directory has no books at all.
    EXPECT_EQ(tool->GetPhoneBookCount(&n), S_OK);
    // -1, not 0: no file of the directory matches "*.xml" at all.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(tool->GetPhoneBookInfo(0, s.out(), &d), S_FALSE);
    // The book cannot be made in a directory that does not exist, so the open fails.
    EXPECT_EQ(tool->Initiate(Bstr(directory + "/missing/Book.xml").get()), S_FALSE);
    EXPECT_EQ(tool->Initiate(nullptr), S_FALSE);
    // Opening makes Office.xml, so the count turns from -1 into 1.
    open();
    EXPECT_EQ(tool->GetPhoneBookCount(&n), S_OK);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(tool->GetPhoneBookInfo(0, s.out(), &d), S_OK);
    EXPECT_EQ(s.ansi(), path);
    // d is an OLE date in days, so 60 / 86400 is a tolerance of one minute.
    const double now = dateFromLocalTime(localTimeOf(std::time(nullptr)));
    EXPECT_LT(std::fabs(d - now), 60.0 / 86400);
    // Converted to seconds, d must sit within a thousandth of a whole number. For example, 45000.5
    // days gives 3888043200 seconds exactly, which passes.
    EXPECT_LT(std::fabs(d * 86400 - std::round(d * 86400)), 1e-3); // whole seconds

    // The listing kept by the count answers by index until the directory changes.
    writeTextFile(directory + "/Home.xml", readTextFile(path));
    // No count is taken again: the directory changed, so the kept listing is renewed. Home sorts
    // before Office without regard to case, which moves Office to index 1.
    ASSERT_EQ(tool->GetPhoneBookInfo(0, s.out(), &d), S_OK);
    EXPECT_EQ(s.ansi(), directory + "/Home.xml");
    ASSERT_EQ(tool->GetPhoneBookInfo(1, s.out(), &d), S_OK);
    EXPECT_EQ(s.ansi(), path);
}

TEST_F(PhoneBookTool, AFailedCreateLeavesNoRecordFileAndItsIdIsGivenAgain)
{
    open();
    // Three 400-byte names make the book larger than one record file. The limit below then lets
    // the record file be written but not the grown book.
    for (const char* name : {"A", "B", "C"})
        address(std::string(400, *name), 0, 0, 0);
    // A full disk: the book (larger than a record file) can no longer be written.
    const std::string before = readTextFile(path);
    // The old limit is kept so it can be put back right after the refused call.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the test
    // process.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit full = saved;
    // No file may grow beyond the current book's size. The book with one more record is longer, so
    // its write fails.
    full.rlim_cur = before.size();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &full), 0);
    int32_t id = -1;
    const HRESULT refused = tool->CreateNewAddress(Bstr("Lost").get(), 1, 0, Bstr("").get(), 1, Bstr("0999").get(), 0,
                                                   0, nullptr, nullptr, 0, &id);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(refused, S_FALSE);
    EXPECT_EQ(readTextFile(path), before);
    // Neither the record file (#*.xml) nor a temporary of the replaced book (.*.tmp-*) is left
    // behind.
    EXPECT_TRUE(listFiles(directory, "#*.xml").empty());
    EXPECT_TRUE(listFiles(directory, ".*.tmp-*").empty());
    // A failed change sets the id counter back, so the next record gets the id the refused call
    // reported.
    EXPECT_EQ(address("Found", 0, 1, 0), id);
}

TEST_F(PhoneBookTool, AddressesInOneCallAndBackAgain)
{
    open();
    // A fax record that is a favourite without F-code, and an Internet-fax record that is not a
    // favourite, with F-code.
    const int32_t fax = address("Fax", 0, 1, 0);
    const int32_t ifax = address("Mail", 1, 0, 1);
    // The first two records of a fresh book take ids 11 and 12.
    EXPECT_EQ(fax, 11);
    EXPECT_EQ(ifax, 12);
    Bstr value;
    // No F-code: sub-address and pass code stay empty whatever was given.
    ASSERT_EQ(tool->GetRecordValue(fax, Bstr("faxSubAddress").get(), value.out()), S_OK);
    EXPECT_EQ(value.ansi(), "");
    // Reception confirm of the fax record reads empty too, although address() passes 1.
    ASSERT_EQ(tool->GetRecordValue(fax, Bstr("receptionConfirm").get(), value.out()), S_OK);
    EXPECT_EQ(value.ansi(), "");
    // reserved is preset to 77 to show that GetRecordInfo2 writes only the favourite flag.
    int32_t favorite = -1, reserved = 77;
    ASSERT_EQ(tool->GetRecordInfo2(fax, &favorite, &reserved), S_OK);
    EXPECT_EQ(favorite, 1);
    EXPECT_EQ(reserved, 77);

    // sub and pass start as "keep" and fcode as 42, so the checks can tell which out-parameters
    // the call writes.
    Bstr name, initial, number, sub = Bstr("keep"), pass = Bstr("keep");
    int32_t parent = 0, type = -1, fav = -1, confirm = -1, fcode = 42;
    ASSERT_EQ(tool->GetAddressInfo(ifax, name.out(), &parent, &type, initial.out(), &fav, number.out(), &confirm, &fcode,
                                   sub.out(), pass.out(), &reserved),
              S_OK);
    EXPECT_EQ(name.ansi(), "Mail");
    EXPECT_EQ(type, 1);
    EXPECT_EQ(initial.ansi(), "R");
    EXPECT_EQ(fav, 0);
    EXPECT_EQ(number.ansi(), "0123");
    EXPECT_EQ(confirm, 1);
    EXPECT_EQ(fcode, 42); // the fax fields of an Internet-fax record are not written
    // The sub-address out-parameter is written, as null, replacing "keep".
    EXPECT_TRUE(sub.isNull());

    // Refused: a group, the favourite folder, a folder that does not exist; nothing is made.
    int32_t id = -1;
    EXPECT_EQ(tool->CreateNewAddress(Bstr("G").get(), 1, 2, nullptr, 0, nullptr, 0, 0, nullptr, nullptr, 0, &id), S_FALSE);
    EXPECT_EQ(tool->CreateNewAddress(Bstr("F").get(), 2, 0, nullptr, 1, nullptr, 0, 0, nullptr, nullptr, 0, &id), S_FALSE);
    EXPECT_EQ(tool->CreateNewAddress(Bstr("F").get(), 99, 0, nullptr, 1, nullptr, 0, 0, nullptr, nullptr, 0, &id), S_FALSE);
    // A refused create leaves the id out-parameter as it was.
    EXPECT_EQ(id, -1);
    EXPECT_TRUE(listFiles(directory, "#*.xml").empty());

    // Names handed out are cut to 259 bytes; the store keeps them whole.
    const std::string longName(300, 'x');
    const int32_t longId = address(longName, 0, 0, 1);
    // The update makes the store write the book, so the file can be searched for the full 300-byte
    // name.
    ASSERT_EQ(tool->UpdateRecordValue(longId, Bstr("faxNumber").get(), Bstr("9").get()), S_OK);
    EXPECT_NE(readTextFile(path).find(longName), std::string::npos);
    ASSERT_EQ(tool->GetRecordInfo(longId, &type, name.out(), &parent), S_OK);
    EXPECT_EQ(name.ansi(), longName.substr(0, 259));
}

TEST_F(PhoneBookTool, RecordsGroupsAndListsThroughHandles)
{
    open();
    const int32_t a = address("A", 0, 0, 0);
    const int32_t b = address("B", 0, 1, 0);
    int32_t group = 0;
    ASSERT_EQ(tool->CreateNewGroup(Bstr("Team").get(), 1, &group, 0), S_OK);
    // Type 2 is a group; frequentlyUsed is set in the group's record file before the group is
    // committed.
    ASSERT_EQ(tool->AddRecordValue(group, 2, Bstr("frequentlyUsed").get(), Bstr("false").get()), S_OK);
    ASSERT_EQ(tool->AddRecord2Group(group, a), S_OK);
    ASSERT_EQ(tool->AddRecord2Group(group, b), S_OK);
    // Only the flush commits the group and its two members into the book.
    ASSERT_EQ(tool->FlushGroup(group, 0), S_OK);
    int32_t count = 0, id = 0;
    ASSERT_EQ(tool->GetRecordCountInGroup(group, &count), S_OK);
    EXPECT_EQ(count, 2);
    // Members keep the order they were added in, so index 1 is b.
    ASSERT_EQ(tool->GetRecordIDInGroup(group, 1, &id), S_OK);
    EXPECT_EQ(id, b);
    // Index 2 is one past the last member.
    EXPECT_EQ(tool->GetRecordIDInGroup(group, 2, &id), S_FALSE);
    // a is a fax record, not a group, so there is no member count.
    EXPECT_EQ(tool->GetRecordCountInGroup(a, &count), S_FALSE);

    // An update through CreateNewRecord names no record (the id handed in is 0): refused.
    EXPECT_EQ(tool->CreateNewRecord(0, Bstr("x").get(), 1, &id, 1), S_FALSE);
    // The name of a record file is the id in eight hex digits, so id 0 would have been
    // #00000000.xml.
    EXPECT_FALSE(pathExists(directory + "/#00000000.xml"));

    int32_t first = 0, second = 0;
    // Mask 0xFF takes every kind. The root holds a, b and the group in that order, so the group is
    // at index 2.
    ASSERT_EQ(tool->FindRecords(1, 0xFF, &first, &count), S_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(tool->GetRecordID(first, 2, &id), S_OK);
    EXPECT_EQ(id, group);
    // Folder 2 is the favourite folder; 0x13 is fax, Internet fax and group. Only b was made a
    // favourite.
    ASSERT_EQ(tool->FindRecords(2, 0x13, &second, &count), S_OK);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(tool->GetRecordID(first, 0, &id), S_FALSE); // an earlier list is gone
    // Any handle closes the open record list, even one never handed out.
    EXPECT_EQ(tool->CloseRecords(12345), S_OK);
    EXPECT_EQ(tool->GetRecordID(second, 0, &id), S_FALSE);

    ASSERT_EQ(tool->FindFolders(&first, &count), S_OK);
    // A fresh book has only the two built-in folders, root and favourite, in that order.
    EXPECT_EQ(count, 2);
    ASSERT_EQ(tool->GetFolderID(first, 1, &id), S_OK);
    EXPECT_EQ(id, 2);
    int32_t type = 0;
    Bstr name;
    ASSERT_EQ(tool->GetFolderInfo(id, &type, name.out()), S_OK);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(name.ansi(), "favorite");
    // Handle 0 closes the open folder list as well.
    EXPECT_EQ(tool->CloseFolders(0), S_OK);
    EXPECT_EQ(tool->GetFolderID(first, 1, &id), S_FALSE);

    // With removeFromFolders 1, b also leaves the favourite folder and the group.
    ASSERT_EQ(tool->DeleteRecord(b, 1), S_OK);
    ASSERT_EQ(tool->FindRecords(2, 0x13, &first, &count), S_OK);
    EXPECT_EQ(count, 0);
    // The favourite folder cannot be a move target, the root cannot be removed, and the favourite
    // folder cannot be renamed.
    EXPECT_EQ(tool->MoveRecord(a, 1, 2), S_FALSE);
    EXPECT_EQ(tool->RemoveFolder(1), S_FALSE);
    EXPECT_EQ(tool->RenameFolder(2, Bstr("x").get()), S_FALSE);

    // A second object is a second store on the same file, and sees the book once it opens it.
    Ptr<IBookmanagerTool> other;
    // Made by CLSID instead of ProgID. The second object reads what the first committed once it
    // opens the same file.
    ASSERT_EQ(createInstance(CLSID_BookmanagerTool, 1, other), S_OK);
    ASSERT_EQ(other->Initiate(Bstr(path).get()), S_OK);
    ASSERT_EQ(other->GetRecordInfo(a, &type, name.out(), &id), S_OK);
    EXPECT_EQ(name.ansi(), "A");
}

// Books another program wrote: each case reads whole or is refused, and a refused book's file is
// never written.
TEST_F(PhoneBookTool, ForeignBooksReadWholeOrNotAtAll)
{
    // Builds a minimal book with one fax record 11 in the root. name goes both into the folder
    // entry's name and into the profile's fullName. profileAttributes and tail let a case break
    // the book's rules.
    auto book = [](const std::string& name, const std::string& profileAttributes = "id='11'", const std::string& tail = "") {
        return "<system><version>1.0</version><newid><data>11</data></newid><folders><root id='1'><name><data>"
               "<value>root</value></data></name><id><data><value>1</value></data></id><records><record><id type='fax'>"
               "11</id><name>" + name + "</name></record></records></root><favorite id='2'><name><data><value>favorite"
               "</value></data></name><id><data><value>2</value></data></id><records/></favorite></folders><profiles>"
               "<profile " + profileAttributes + "><fax><parentID><data><value>1</value></data></parentID><id><data>"
               "<value>11</value></data></id><fullName><data><value>" + name + "</value></data></fullName><initial><data>"
               "<value>A</value></data></initial><customDir><data><value/></data></customDir><frequentlyUsed><data>"
               "<value>false</value></data></frequentlyUsed><faxNumber><data><value>0123</value></data></faxNumber>"
               "<faxSubAddress><data><value/></data></faxSubAddress><faxPassCode><data><value/></data></faxPassCode>"
               "<faxFCode><data><value>false</value></data></faxFCode><receptionConfirm><data><value/></data>"
               "</receptionConfirm></fax></profile></profiles></system>" + tail;
    };
    // A name in a CDATA section reads as its text and is written back as text.
    writeTextFile(path, book("<![CDATA[Anna Berg & Co]]>"));
    open();
    int32_t type = 0, parent = 0;
    Bstr name, value;
    ASSERT_EQ(tool->GetRecordInfo(11, &type, name.out(), &parent), S_OK);
    EXPECT_EQ(name.ansi(), "Anna Berg & Co");
    // The update makes the store write the book, which puts the CDATA name back as escaped text.
    ASSERT_EQ(tool->UpdateRecordValue(11, Bstr("faxNumber").get(), Bstr("0999").get()), S_OK);
    const std::string saved = readTextFile(path);
    EXPECT_NE(saved.find("<name>Anna Berg &amp; Co</name>"), std::string::npos) << saved;
    // A fresh store reads the saved file, so these values come from disk, not from the first
    // store's memory.
    Ptr<IBookmanagerTool> again;
    ASSERT_EQ(createInstance(kBookmanagerToolProgId, 1, again), S_OK);
    ASSERT_EQ(again->Initiate(Bstr(path).get()), S_OK);
    ASSERT_EQ(again->GetRecordValue(11, Bstr("fullName").get(), value.out()), S_OK);
    EXPECT_EQ(value.ansi(), "Anna Berg & Co");
    ASSERT_EQ(again->GetRecordInfo(11, &type, name.out(), &parent), S_OK);
    EXPECT_EQ(name.ansi(), "Anna Berg & Co");
    ASSERT_EQ(again->GetRecordValue(11, Bstr("faxNumber").get(), value.out()), S_OK);
    EXPECT_EQ(value.ansi(), "0999");

    // Names as other programs write them read as XML means them, and are saved in the store's own
    // form: each byte of their UTF-8 outside plain ASCII as "&#x" and two digits.
    const std::string mueller = "M\xC3\xBCller \xE6\x9D\xB1\xE4\xBA\xAC";
    const std::string renee = "Ren\xC3\xA9" "e";
    // Each case pairs the file's text with the name, as UTF-8, that it must read as.
    const struct {
        std::string text;
        std::string name;
    } foreign[] = {
        {readTextFile(BOOK_DATA_DIR "/elementtree.xml"), mueller}, // "M&#252;ller &#26481;&#20140;"
        {readTextFile(BOOK_DATA_DIR "/lxml.xml"), mueller},
        {book("Ren&#x00E9;e &#x0041;nna"), renee + " Anna"}, // hand edits
        {book("Ren&#xE9;e"), renee},
        {book("Ren&#xc3;&#xa9;e"), renee}, // the store's own form
        {book("Ren\xC3\xA9" "e"), renee},
        {book("&#xe6;&#x9d;&#xb1;&#xe4;&#xba;&#xac; &#xc3;"), "\xE6\x9D\xB1\xE4\xBA\xAC \xC3\x83"},
    };
    // Each case runs in a fresh store. It reads the name, forces a save by an update, checks the
    // form written, and reads it back from yet another store.
    for (const auto& [text, expected] : foreign) {
        ASSERT_FALSE(text.empty());
        writeTextFile(path, text);
        Ptr<IBookmanagerTool> store;
        ASSERT_EQ(createInstance(kBookmanagerToolProgId, 1, store), S_OK);
        ASSERT_EQ(store->Initiate(Bstr(path).get()), S_OK) << text;
        ASSERT_EQ(store->GetRecordInfo(11, &type, name.out(), &parent), S_OK);
        EXPECT_EQ(name.ansi(), expected) << text;
        ASSERT_EQ(store->UpdateRecordValue(11, Bstr("faxNumber").get(), Bstr("0999").get()), S_OK);
        std::string written;
        // Builds the store's form of the expected name: bytes below 0x80 stay as they are, and any
        // other byte becomes "&#x" plus two lowercase hex digits. For example, 0xC3 gives
        // "&#xc3;".
        for (const char c : expected) {
            const auto b = static_cast<unsigned char>(c);
            static const char hex[] = "0123456789abcdef";
            written += b < 0x80 ? std::string(1, c) : std::string{'&', '#', 'x', hex[b >> 4], hex[b & 15], ';'};
        }
        const std::string saved = readTextFile(path);
        EXPECT_NE(saved.find("<name>" + written + "</name>"), std::string::npos) << saved;
        // Both copies of the name are checked: the folder entry and the profile's fullName.
        EXPECT_NE(saved.find("<fullName><data><value>" + written + "</value>"), std::string::npos) << saved;
        Ptr<IBookmanagerTool> reread;
        ASSERT_EQ(createInstance(kBookmanagerToolProgId, 1, reread), S_OK);
        ASSERT_EQ(reread->Initiate(Bstr(path).get()), S_OK);
        ASSERT_EQ(reread->GetRecordValue(11, Bstr("fullName").get(), value.out()), S_OK);
        EXPECT_EQ(value.ansi(), expected) << text;
    }

    // Each case is refused for one of these reasons: a second element or text after the root; a
    // duplicate attribute; a character reference XML does not allow (zero, a control character, a
    // noncharacter, a surrogate, or beyond the last code point); the store's form of a zero byte;
    // or a misspelt CDATA opening.
    const std::string refused[] = {
        book("Anna", "id='11'", "<system/>"),
        book("Anna", "id='11'", "tail"),
        book("Anna", "id='11' id='99'"),
        book("Anna&#0;Berg"),
        book("Anna&#x1F;Berg"),
        book("Anna&#xFFFF;Berg"),
        book("Anna&#xD800;Berg"),
        book("Anna&#x110000;Berg"),
        book("Anna&#x00;Berg"), // the store's form of a zero byte, which no name holds
        book("&#x0a;&#x00;Anna"),
        book("<![cdata[Anna]]>"),
        book("<![CDATA [Anna]]>"),
    };
    for (const std::string& text : refused) {
        writeTextFile(path, text);
        Ptr<IBookmanagerTool> store;
        ASSERT_EQ(createInstance(kBookmanagerToolProgId, 1, store), S_OK);
        // The open fails, so the store stays uninitiated and both changes below are refused.
        EXPECT_EQ(store->Initiate(Bstr(path).get()), S_FALSE) << text;
        EXPECT_EQ(store->UpdateRecordValue(11, Bstr("faxNumber").get(), Bstr("0999").get()), S_FALSE);
        int32_t id = 0;
        EXPECT_EQ(store->CreateNewRecord(0, Bstr("x").get(), 1, &id, 0), S_FALSE);
        // A refused book's file stays byte for byte as written.
        EXPECT_EQ(readTextFile(path), text);
    }
}

// The suite's own books come back byte for byte: the sample book and one the store wrote (with
// names outside ASCII), each opened by a fresh object and saved with a value of a record (not a
// favourite) set to what it was.
TEST_F(PhoneBookTool, OwnBooksSaveAsTheyWereRead)
{
    // The helper program writes the suite's sample book into the directory as Sample.xml; a
    // nonzero exit fails the test.
    ASSERT_EQ(runProgram(qelta::test::helperProgram("qelta-sample"), {"book"}), 0);
    const std::string sample = directory + "/Sample.xml";
    open();
    const std::string names[] = {"Anna M\xC3\xBCller", "\xE6\x9D\xB1\xE4\xBA\xAC Ren\xC3\xA9" "e"};
    // These are the book's first two records, so they get ids 11 and 12, the id that is later
    // updated.
    const int32_t ids[] = {address(names[0], 0, 0, 0), address(names[1], 0, 0, 1)};
    for (const std::string& file : {sample, path}) {
        const std::string before = readTextFile(file);
        Ptr<IBookmanagerTool> store;
        ASSERT_EQ(createInstance(kBookmanagerToolProgId, 1, store), S_OK);
        ASSERT_EQ(store->Initiate(Bstr(file).get()), S_OK);
        // Names are checked only in the book this store wrote; the sample book holds other
        // records.
        for (int i = 0; i < 2 && file == path; ++i) {
            int32_t type = 0, parent = 0;
            Bstr name;
            ASSERT_EQ(store->GetRecordInfo(ids[i], &type, name.out(), &parent), S_OK);
            EXPECT_EQ(name.ansi(), names[i]);
        }
        Bstr number;
        ASSERT_EQ(store->GetRecordValue(12, Bstr("faxNumber").get(), number.out()), S_OK);
        // The value handed in is exactly the one just read, so the save must reproduce the file
        // unchanged.
        ASSERT_EQ(store->UpdateRecordValue(12, Bstr("faxNumber").get(), number.get()), S_OK);
        EXPECT_EQ(readTextFile(file), before) << file;
    }
}

} // namespace
