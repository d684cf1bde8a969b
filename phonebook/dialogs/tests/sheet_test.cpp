// The address and group sheets' logic: enabling, Apply, and what storing writes into a real book.
#include "phonebook/dialogs/sheet_logic.h"
#include "phonebook/dialogs/picker_phone_book.h"
#include "platform/tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Keeps each notification's text id and caption, in the order they came, so a test can check which
// messages the sheet logic raised; the owner pointer and the flags are ignored.
class RecordingNotifier : public IMessageNotifier {
public:
    void Notify(void*, int textId, const std::string& caption, unsigned) override
    {
        ids.push_back(textId);
        captions.push_back(caption);
    }
    std::vector<int> ids;
    std::vector<std::string> captions;
};

class Sheets : public ::testing::Test {
protected:
    // Every test starts from the "Office" book under its own state root; an Initiate result other
    // than 1 stops the test before it runs.
    void SetUp() override { ASSERT_EQ(book.Initiate(CPickerPhoneBook::GetPhoneBookPath("Office"), 0), 1); }

    // Reads each key of the record into a map. The value starts empty for every key, so a key that
    // GetRecordValue leaves unwritten shows as an empty text.
    std::map<std::string, std::string> stored(int32_t id, std::vector<std::string> keys)
    {
        std::map<std::string, std::string> out;
        for (const std::string& k : keys) {
            std::string v;
            book.GetRecordValue(id, k, v);
            out[k] = v;
        }
        return out;
    }

    // Declared before the book: members are built in declaration order, so the state root exists
    // before the book opens and outlives it.
    qelta::test::ScopedStateRoot root;
    CPickerPhoneBook book;
    RecordingNotifier notifier;
};

} // namespace

TEST(AddressPage, EnableTable)
{
    RecordingNotifier notifier;
    // Each row's enabled flags below follow this order, one flag per control.
    const int controls[] = {IDC_FAX_NUMBER, IDC_USE_FCODE,  IDC_SUBADDRESS, IDC_SUBADDRESS_LABEL, IDC_PASSCODE,
                            IDC_IFAX_ADDRESS, IDC_RECEPTION_CONFIRM, IDC_KIND_FAX, IDC_KIND_IFAX, IDC_FAVORITE};
    // One row for each case of kind, F-code and read-only. For example, a fax without F-code
    // enables the number, the F-code box, both kind buttons and favorite, but not the subaddress,
    // its label or the passcode. A read-only fax keeps its edit fields enabled but disables the
    // F-code box, the kind buttons and favorite.
    const struct {
        int kind;
        bool fcode, readOnly;
        std::vector<bool> enabled; // in the order of controls
    } rows[] = {
        {PB_RECORD_FAX, false, false, {1, 1, 0, 0, 0, 0, 0, 1, 1, 1}},
        {PB_RECORD_FAX, true, false, {1, 1, 1, 1, 1, 0, 0, 1, 1, 1}},
        {PB_RECORD_IFAX, true, false, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {PB_RECORD_FAX, true, true, {1, 0, 1, 1, 1, 0, 0, 0, 0, 0}},
        {PB_RECORD_IFAX, false, true, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    };
    for (const auto& r : rows) {
        // A new page for each row, because the read-only flag is only given to the constructor.
        CAddressPageLogic page(notifier, "Create a New Address", 99, r.readOnly);
        page.Values().kind = r.kind;
        page.Values().useFCode = r.fcode;
        for (size_t i = 0; i < std::size(controls); ++i)
            EXPECT_EQ(page.IsEnabled(controls[i]), r.enabled[i]) << "control " << controls[i] << " kind " << r.kind
                                                                 << " fcode " << r.fcode << " ro " << r.readOnly;
        // Every edit field's read-only state follows the page's flag alone, whatever the kind or
        // F-code.
        for (const int edit : {IDC_ADDRESS_NAME, IDC_FAX_NUMBER, IDC_SUBADDRESS, IDC_PASSCODE, IDC_IFAX_ADDRESS, IDC_INITIAL})
            EXPECT_EQ(page.IsReadOnly(edit), r.readOnly);
    }
    // Asking about enabling never raises a message.
    EXPECT_TRUE(notifier.ids.empty());
}

TEST(AddressPage, AFailedApplyRestoresTheAcceptedValuesAndANewAddressKeepsWhatWasTyped)
{
    RecordingNotifier notifier;
    CAddressPageLogic page(notifier, "Create a New Address", 0, false);
    AddressValues& v = page.Values();
    v.name = "Sales";
    v.faxNumber = "0123";
    v.useFCode = true;
    v.subAddress = "12 34";
    // Apply succeeds here only because the page was marked modified; afterwards it counts as both
    // confirmed and changed.
    page.MarkModified();
    ASSERT_TRUE(page.Apply());
    EXPECT_TRUE(page.Confirmed());
    EXPECT_TRUE(page.Changed());
    // The values of the last successful Apply, which every later refusal must bring back.
    const AddressValues accepted = v;
    // "12R3" is not a valid fax number. The refusal also undoes the initial and favorite typed
    // with it.
    v.faxNumber = "12R3";
    v.initial = "s";
    v.favorite = true;
    // This refusal raises IDS_BAD_FAX_NUMBER, the first of the two messages checked below.
    EXPECT_FALSE(page.Apply());
    EXPECT_EQ(page.Values(), accepted);
    EXPECT_EQ(page.FaultControl(), IDC_FAX_NUMBER);
    EXPECT_TRUE(page.Modified());
    // An Internet-fax address on a device without it is refused before any other check.
    v.kind = PB_RECORD_IFAX;
    // The name is empty as well, yet the only message is the Internet-fax refusal, so the kind is
    // checked before the name.
    v.name.clear();
    EXPECT_FALSE(page.Apply());
    // Both refusals used the page's caption, one message each.
    EXPECT_EQ(notifier.ids, (std::vector<int>{IDS_BAD_FAX_NUMBER, IDS_ADDRESS_IFAX_UNSUPPORTED}));
    EXPECT_EQ(notifier.captions, (std::vector<std::string>{"Create a New Address", "Create a New Address"}));
    EXPECT_EQ(page.Values(), accepted);

    // A new address refused before anything was accepted keeps what was typed, for mending.
    CAddressPageLogic fresh(notifier, "Create a New Address", 0, false);
    // Nothing has been accepted on this page yet, so a refusal has no earlier values to restore.
    fresh.Values().name = "Kim";
    fresh.Values().faxNumber = "12R3";
    const AddressValues typed = fresh.Values();
    EXPECT_FALSE(fresh.Apply());
    EXPECT_EQ(fresh.Values(), typed);
    EXPECT_EQ(fresh.FaultControl(), IDC_FAX_NUMBER);
    // The number is still "12R3", but the fault moves to the name: the name is checked before the
    // number.
    fresh.Values().name.clear();
    EXPECT_FALSE(fresh.Apply());
    EXPECT_EQ(fresh.FaultControl(), IDC_ADDRESS_NAME);
    fresh.Values().kind = PB_RECORD_IFAX;
    fresh.Values().name = "Kim";
    // Read without a new Apply, the fault control already names the Internet-fax address once the
    // kind has changed.
    EXPECT_EQ(fresh.FaultControl(), IDC_IFAX_ADDRESS);
}

TEST_F(Sheets, StoringAnAddressWritesFCodeValuesOnlyWithFCode)
{
    // The keys that hold the fax settings, the initial and the favorite flag.
    const std::vector<std::string> keys = {"initial", "frequentlyUsed", "faxNumber", "faxFCode", "faxPassCode",
                                           "faxSubAddress"};
    AddressValues v;
    v.name = "Off";
    v.faxNumber = "0123";
    v.passCode = "9";
    v.subAddress = "8";
    v.initial = "o";
    int32_t off = 0;
    // With F-code off, the passcode and subaddress typed above are stored empty, and favorite off
    // is stored as "false". A result of 1 means stored, and off receives the new record's id.
    ASSERT_EQ(StoreAddressRecord(book, v, kRootFolderId, off, 0), 1);
    EXPECT_EQ(stored(off, keys), (std::map<std::string, std::string>{{"initial", "o"}, {"frequentlyUsed", "false"},
                                                                      {"faxNumber", "0123"}, {"faxFCode", "false"},
                                                                      {"faxPassCode", ""}, {"faxSubAddress", ""}}));
    v.name = "On";
    v.useFCode = true;
    v.favorite = true;
    int32_t on = 0;
    // The same values with F-code and favorite on: now all four fax values are written as typed.
    ASSERT_EQ(StoreAddressRecord(book, v, kRootFolderId, on, 0), 1);
    EXPECT_EQ(stored(on, keys), (std::map<std::string, std::string>{{"initial", "o"}, {"frequentlyUsed", "true"},
                                                                     {"faxNumber", "0123"}, {"faxFCode", "true"},
                                                                     {"faxPassCode", "9"}, {"faxSubAddress", "8"}}));
    // Loaded back as a page shows it.
    CAddressPageLogic page(notifier, "", 99, false);
    // Loading the stored record fills the page with exactly the values that were stored.
    ASSERT_TRUE(page.Load(book, on));
    EXPECT_EQ(page.Values(), v);
    // Stored again with the same id: an Internet-fax address now.
    v.kind = PB_RECORD_IFAX;
    v.mailAddress = "a@b.example";
    v.receptionConfirm = true;
    ASSERT_EQ(StoreAddressRecord(book, v, kRootFolderId, on, 1), 1);
    EXPECT_EQ(stored(on, {"mailAddress", "receptionConfirm"}),
              (std::map<std::string, std::string>{{"mailAddress", "a@b.example"}, {"receptionConfirm", "true"}}));
    // A folder that does not exist stores nothing and keeps the id.
    int32_t lost = 5;
    // Folder 77 does not exist in the book.
    EXPECT_EQ(StoreAddressRecord(book, v, 77, lost, 0), 0);
    EXPECT_EQ(lost, 5);
}

TEST_F(Sheets, GroupsNeedANameAndMembersAndStoreThemInOrder)
{
    AddressValues v;
    v.name = "A";
    v.faxNumber = "1";
    int32_t a = 0, b = 0, inner = 0;
    ASSERT_EQ(StoreAddressRecord(book, v, kRootFolderId, a, 0), 1);
    v.name = "B";
    v.kind = PB_RECORD_IFAX;
    v.mailAddress = "b@x";
    ASSERT_EQ(StoreAddressRecord(book, v, kRootFolderId, b, 0), 1);
    // "Inner" is a group whose only member is A, so it can be offered below as a member.
    ASSERT_EQ(StoreGroupRecord(book, "Inner", false, {a}, kRootFolderId, inner, 0), 1);

    CGroupPageLogic page(notifier, "Create a New Group", false);
    // An empty page is refused with IDS_GROUP_INCOMPLETE, the first of the two messages checked
    // below.
    EXPECT_FALSE(page.Apply());
    // Of b, inner, a, b and 999, only b and a are added: inner is a group, the second b repeats,
    // and 999 cannot be read.
    EXPECT_EQ(page.AddMembers(book, {b, inner, a, b, 999}), 2u) << "no groups, no repeats, nothing unreadable";
    EXPECT_FALSE(page.Apply()) << "no name";
    page.Name() = "Team";
    page.Favorite() = true;
    page.MarkModified();
    ASSERT_TRUE(page.Apply());
    // Members keep the order they were added in, not the order of their ids.
    EXPECT_EQ(page.MemberIds(), (std::vector<int32_t>{b, a}));
    EXPECT_TRUE(page.Changed());
    EXPECT_EQ(notifier.ids, (std::vector<int>{IDS_GROUP_INCOMPLETE, IDS_GROUP_INCOMPLETE}));

    int32_t group = 0;
    ASSERT_EQ(StoreGroupRecord(book, page.Name(), page.Favorite(), page.MemberIds(), kRootFolderId, group, 0), 1);
    // The group's record count is its member count, and the members are stored in the page's
    // order.
    EXPECT_EQ(book.GetRecordCount(group), 2);
    EXPECT_EQ(book.GetRecordID(group, 0), b);
    EXPECT_EQ(book.GetRecordID(group, 1), a);
    // Storing with favorite on also puts the group in the favorites folder.
    const PhoneBookList favorites = book.FindRecords(kFavoriteFolderId, PB_MASK_GROUP);
    ASSERT_EQ(book.GetRecordListCount(favorites), 1);
    EXPECT_EQ(book.GetRecordID(favorites, 0), group);

    // The page is opened read-only.
    CGroupPageLogic shown(notifier, "", true);
    ASSERT_TRUE(shown.Load(book, group));
    EXPECT_EQ(shown.Name(), "Team");
    EXPECT_TRUE(shown.Favorite());
    ASSERT_EQ(shown.Members().size(), 2u);
    // The first member is B, shown with its mail address.
    EXPECT_EQ(shown.Members()[0].second, "b@x");
    // A read-only page disables choosing members.
    EXPECT_FALSE(shown.IsEnabled(IDC_GROUP_SELECT));
    // Sorting on column 0 orders the members by name, so A comes first.
    shown.Sort(0);
    EXPECT_EQ(shown.Members()[0].name, "A");
    // Loading a record that is not a group fails.
    EXPECT_FALSE(shown.Load(book, a)) << "no group";
}
