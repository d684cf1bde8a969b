/*
 * Writes address and group records into a phone book and holds the widget-free state of the
 * address and group sheets. StoreAddressRecord and StoreGroupRecord create a record, add its
 * values one at a time, flush it, and discard it if any step fails. CAddressPageLogic keeps the
 * edited values beside a saved copy; Load fills both, and Apply checks the values through
 * CAddressValidation, then either accepts them into the saved copy or restores it.
 * AddressSheetRefusal runs the same Apply with a notifier that only records the text id.
 * CGroupPageLogic lists member rows without duplicates and collects their ids on Apply.
 */
#include "phonebook/dialogs/sheet_logic.h"

#include <algorithm>

namespace {

const char* flag(bool on) { return on ? "true" : "false"; }

// A read value as a flag: only "true" is on.
bool readFlag(CPhoneBook& book, int32_t id, const char* key, bool& value)
{
    std::string text;
    // value is set even when the read fails, from whatever text then holds, so an unread flag ends
    // up off unless text was filled.
    const bool ok = book.GetRecordValue(id, key, text) != 0;
    value = text == "true";
    return ok;
}

} // namespace

int StoreAddressRecord(CPhoneBook& book, const AddressValues& v, int32_t parentId, int32_t& id, int update)
{
    // Every kind other than PB_RECORD_IFAX is stored as a fax record.
    const int32_t type = v.kind == PB_RECORD_IFAX ? PB_RECORD_IFAX : PB_RECORD_FAX;
    // The record is built under a copy of id, so the caller's id changes only after a successful
    // flush.
    int32_t recordId = id;
    if (!book.CreateNewRecord(type, v.name, parentId, recordId, update))
        return 0;
    auto set = [&](const char* key, const std::string& value) { return book.AddRecordValue(recordId, type, key, value) != 0; };
    // The && chain stops at the first failed write, so later values are never attempted once one
    // fails.
    bool ok = set("initial", v.initial) && set("frequentlyUsed", flag(v.favorite));
    if (type == PB_RECORD_IFAX)
        ok = ok && set("mailAddress", v.mailAddress) && set("receptionConfirm", flag(v.receptionConfirm));
    else
        ok = ok && set("faxNumber", v.faxNumber) && set("faxFCode", flag(v.useFCode))
            && (!v.useFCode || (set("faxPassCode", v.passCode) && set("faxSubAddress", v.subAddress)));
    // The flush comes last, so a record is written out only after all of its values have been
    // added.
    if (!ok || !book.FlushRecord(recordId, update)) {
        book.DiscardRecord(recordId); // nothing of a failed store stays behind
        return 0;
    }
    id = recordId;
    return 1;
}

int StoreGroupRecord(CPhoneBook& book, const std::string& name, bool favorite, const std::vector<int32_t>& members,
                     int32_t parentId, int32_t& id, int update)
{
    int32_t groupId = id;
    if (!book.CreateNewGroup(name, parentId, groupId, update))
        return 0;
    bool ok = book.AddRecordValue(groupId, PB_RECORD_GROUP, "frequentlyUsed", flag(favorite)) != 0;
    // The loop stops at the first member that cannot be added, and the whole group is then
    // discarded.
    for (size_t i = 0; ok && i < members.size(); ++i)
        ok = book.AddRecord2Group(groupId, members[i]) != 0;
    if (!ok || !book.FlushGroup(groupId, update)) {
        book.DiscardRecord(groupId);
        return 0;
    }
    id = groupId;
    return 1;
}

// ---- address page ----

CAddressPageLogic::CAddressPageLogic(IMessageNotifier& notifier, std::string caption, int32_t deviceClass, bool readOnly,
                                     void* owner)
    : m_notifier(notifier), m_strCaption(std::move(caption)), m_nDeviceClass(deviceClass), m_bReadOnly(readOnly),
      m_pOwner(owner)
{
}

bool CAddressPageLogic::Load(CPhoneBook& book, int32_t id)
{
    // Each field is taken as it is read, so a record that stops reading keeps what came before.
    AddressValues& v = m_values;
    // The saved copy is taken on failure too, so a partly read record becomes what a refused Apply
    // restores.
    auto done = [&](bool ok) {
        m_saved = m_values;
        m_bSaved = true;
        return ok;
    };
    int32_t type = 0, parent = 0;
    if (!book.GetRecordInfo(id, type, v.name, parent))
        return done(false);
    // Read results are ignored here, so a value that cannot be read leaves the field as it was
    // before Load.
    book.GetRecordValue(id, "initial", v.initial);
    readFlag(book, id, "frequentlyUsed", v.favorite);
    if (type == PB_RECORD_IFAX) {
        v.kind = PB_RECORD_IFAX;
        book.GetRecordValue(id, "mailAddress", v.mailAddress);
        readFlag(book, id, "receptionConfirm", v.receptionConfirm);
        return done(true);
    }
    // A group or any other type returns false, but the name, initial and favourite already read
    // stay.
    if (type != PB_RECORD_FAX)
        return done(false);
    v.kind = PB_RECORD_FAX;
    book.GetRecordValue(id, "faxNumber", v.faxNumber);
    readFlag(book, id, "faxFCode", v.useFCode);
    // Pass code and sub-address are read only when the F-code flag reads as "true".
    if (v.useFCode) {
        book.GetRecordValue(id, "faxPassCode", v.passCode);
        book.GetRecordValue(id, "faxSubAddress", v.subAddress);
    }
    return done(true);
}

bool CAddressPageLogic::IsEnabled(int controlId) const
{
    const bool fax = m_values.kind != PB_RECORD_IFAX;
    switch (controlId) {
    case IDC_KIND_FAX:
    case IDC_KIND_IFAX:
    case IDC_FAVORITE:
        return !m_bReadOnly;
    // On a read-only page the toggles are disabled, while the edits stay enabled and become
    // read-only through IsReadOnly.
    case IDC_USE_FCODE:
        return fax && !m_bReadOnly;
    case IDC_FAX_NUMBER:
        return fax;
    case IDC_SUBADDRESS:
    case IDC_SUBADDRESS_LABEL:
    case IDC_PASSCODE:
    case IDC_PASSCODE_LABEL:
        // These follow the F-code box alone, so they stay enabled on a read-only page when F-code
        // is on.
        return fax && m_values.useFCode;
    case IDC_IFAX_ADDRESS:
        return !fax;
    case IDC_RECEPTION_CONFIRM:
        return !fax && !m_bReadOnly;
    default:
        return true;
    }
}

bool CAddressPageLogic::IsReadOnly(int controlId) const
{
    switch (controlId) {
    case IDC_ADDRESS_NAME:
    case IDC_FAX_NUMBER:
    case IDC_SUBADDRESS:
    case IDC_PASSCODE:
    case IDC_IFAX_ADDRESS:
    case IDC_INITIAL:
        return m_bReadOnly;
    default:
        return false;
    }
}

bool CAddressPageLogic::Apply()
{
    const AddressValues& v = m_values;
    const bool ifax = v.kind == PB_RECORD_IFAX;
    bool valid = false;
    // Only device class 3 or kDeviceClassUnspecified may take an Internet-fax address; for
    // example, class 2 with IFAX gives the warning and skips validation.
    if (ifax && m_nDeviceClass != 3 && m_nDeviceClass != kDeviceClassUnspecified) {
        m_notifier.Notify(m_pOwner, IDS_ADDRESS_IFAX_UNSUPPORTED, m_strCaption, kIconWarning);
    } else {
        CAddressValidation check(m_pOwner, m_strCaption, m_nDeviceClass, m_notifier);
        // The checked address is the mail address for IFAX and the fax number otherwise; only a
        // result of 1 counts as valid.
        valid = check.ValidateAddress(ifax ? v.mailAddress.c_str() : v.faxNumber.c_str(), ifax ? 1 : 0,
                                      v.useFCode ? 1 : 0, v.subAddress.c_str(), v.passCode.c_str(), v.name.c_str())
            == 1;
    }
    if (!valid) {
        // A stored or accepted address comes back; a new one keeps what was typed, for mending.
        if (m_bSaved)
            m_values = m_saved;
        // Marking the page modified makes the next accepted Apply also set Changed.
        m_bModified = true;
        return false;
    }
    m_saved = m_values;
    m_bSaved = true;
    // m_bModified is never cleared here, so every later accepted Apply sets Changed again.
    if (m_bModified)
        m_bChanged = true;
    m_bConfirmed = true;
    return true;
}

int AddressSheetRefusal(int32_t deviceClass, bool isIfax, const std::string& name, const std::string& number,
                        bool useFCode, const std::string& subAddress, const std::string& passCode)
{
    // The refusal is taken, not shown.
    class CRefusalNote : public IMessageNotifier {
    public:
        void Notify(void* /*owner*/, int textId, const std::string& /*caption*/, unsigned /*icon*/) override
        {
            m_nTextId = textId;
        }
        int m_nTextId = 0;
    } note;
    // The page is built writable with an empty caption, because only the text id of a refusal is
    // wanted.
    CAddressPageLogic sheet(note, std::string(), deviceClass, false);
    AddressValues& v = sheet.Values();
    v.kind = isIfax ? PB_RECORD_IFAX : PB_RECORD_FAX;
    v.name = name;
    (isIfax ? v.mailAddress : v.faxNumber) = number;
    v.useFCode = useFCode;
    v.subAddress = subAddress;
    v.passCode = passCode;
    // 0 means accepted, but a refusal that sends no notification also yields 0, since m_nTextId
    // starts at 0.
    return sheet.Apply() ? 0 : note.m_nTextId;
}

int CAddressPageLogic::FaultControl() const
{
    // An empty name is reported first; otherwise the edit for the kind's address is reported.
    if (m_values.name.empty())
        return IDC_ADDRESS_NAME;
    return m_values.kind == PB_RECORD_IFAX ? IDC_IFAX_ADDRESS : IDC_FAX_NUMBER;
}

// ---- group page ----

CGroupPageLogic::CGroupPageLogic(IMessageNotifier& notifier, std::string caption, bool readOnly, void* owner)
    : m_notifier(notifier), m_strCaption(std::move(caption)), m_bReadOnly(readOnly), m_pOwner(owner)
{
}

bool CGroupPageLogic::Load(CPhoneBook& book, int32_t id)
{
    int32_t type = 0, parent = 0;
    if (!book.GetRecordInfo(id, type, m_strName, parent) || type != PB_RECORD_GROUP)
        return false;
    readFlag(book, id, "frequentlyUsed", m_bFavorite);
    std::vector<int32_t> ids;
    // Ids are gathered first and the rows cleared, so a reload replaces the members and AddMembers
    // leaves out groups and unreadable records.
    const int32_t count = book.GetRecordCount(id);
    for (int32_t i = 0; i < count; ++i)
        ids.push_back(book.GetRecordID(id, i));
    m_members.clear();
    AddMembers(book, ids);
    return true;
}

bool CGroupPageLogic::IsEnabled(int controlId) const
{
    switch (controlId) {
    case IDC_GROUP_NAME:
    case IDC_GROUP_SELECT:
    case IDC_GROUP_NEW_ADDRESS:
    case IDC_GROUP_DELETE:
    case IDC_GROUP_PROPERTY:
    case IDC_FAVORITE:
        return !m_bReadOnly;
    default:
        return true;
    }
}

size_t CGroupPageLogic::AddMembers(CPhoneBook& book, const std::vector<int32_t>& ids)
{
    size_t added = 0;
    for (const int32_t id : ids) {
        // Ids added earlier in the same call are checked too; for example, ids {5, 5} give one
        // row.
        if (std::any_of(m_members.begin(), m_members.end(), [&](const DestinationRow& r) { return r.id == id; }))
            continue;
        DestinationRow row;
        if (!ReadDestinationRow(book, id, row) || row.type == PB_RECORD_GROUP)
            continue;
        m_members.push_back(std::move(row));
        ++added;
    }
    return added;
}

void CGroupPageLogic::Remove(size_t index)
{
    // An index out of range is ignored.
    if (index < m_members.size())
        m_members.erase(m_members.begin() + static_cast<std::ptrdiff_t>(index));
}

const SortState& CGroupPageLogic::Sort(int column)
{
    // Click updates the column and direction in m_sort, and the rows are then reordered by that
    // state.
    m_sort.Click(column);
    SortRows(m_members, m_sort);
    return m_sort;
}

bool CGroupPageLogic::Apply()
{
    // One warning covers both a missing name and an empty member list.
    if (m_strName.empty() || m_members.empty()) {
        m_notifier.Notify(m_pOwner, IDS_GROUP_INCOMPLETE, m_strCaption, kIconWarning);
        return false;
    }
    // Ids are taken in the current row order, which reflects any sort the user applied.
    m_memberIds.clear();
    for (const DestinationRow& r : m_members)
        m_memberIds.push_back(r.id);
    m_strAcceptedName = m_strName;
    m_bAcceptedFavorite = m_bFavorite;
    if (m_bModified)
        m_bChanged = true;
    m_bConfirmed = true;
    return true;
}
