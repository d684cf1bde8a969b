/*
 * Builds Select Destination and the address and group property sheets over their logic objects.
 * CDSelectDest lists folders in a combo box and the current folder's rows or search results in
 * m_pAddresses. It keeps a copy of those rows in m_rows, whose index matches the list row. The
 * chosen destinations are listed in m_pChosen from the logic. OpenPhoneBook must open m_book and
 * run Start before exec. RunWithoutBook skips both, which turns Search and Property into no-ops.
 * CPSAddress copies AddressValues into its widgets with ShowValues and back with TakeValues, and
 * Apply hands the check to the logic. CPSGroup edits its logic directly and opens Select Member,
 * which is a CDSelectDest in Members mode, or the PB2API dialogs.
 */
#include "phonebook/dialogs/app/dest_dialogs.h"

#include "phonebook/dialogs/app/book_dialogs.h"
#include "phonebook/dialogs/app/bookpicker_app.h"
#include "phonebook/dialogs/pb2api.h"
#include "uiwidgets/control_name.h"
#include "uiwidgets/view_helpers.h"
#include "uiwidgets/worker_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// This is the size of each char buffer handed to the PB2API creation calls, and it is also passed
// to them as that size.
constexpr int kTextBuffer = 260;
// Addresses made from the group page are checked for the device class that allows every kind.
constexpr int kGroupAddressClass = 3;
// The pages' templates, whose ids key their controls' texts.
constexpr int kAddressPage = 3000;
constexpr int kGroupPage = 102;

// The page's static 1003: its own text, or the read-only text from the string table.
QLabel* PageText(QWidget* page, bool readOnly, const QString& text, int readOnlyTextId)
{
    auto* label = new QLabel(readOnly ? BookpickerText(readOnlyTextId) : text, page);
    label->setObjectName(ControlName(1003));
    label->setWordWrap(true);
    return label;
}

QPushButton* Button(QWidget* parent, int id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(ControlName(id));
    // With autoDefault off, a focused button does not become the default, so Enter still reaches
    // the dialog's OK or keyPressEvent.
    button->setAutoDefault(false);
    return button;
}

QCheckBox* CheckBox(QWidget* parent, int id, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(ControlName(id));
    return box;
}

QTreeWidget* DestinationList(QWidget* parent, int id, int width1, int width2)
{
    return NewReportList(parent, id, BookpickerText(311), BookpickerText(310), width1, width2);
}

// Gives -1 unless a row is both current and selected, so a leftover current index with nothing
// selected counts as no row.
int CurrentRow(const QTreeWidget* list)
{
    const QModelIndex index = list->currentIndex();
    return index.isValid() && !list->selectedItems().isEmpty() ? index.row() : -1;
}

// A folder or search listing built on a worker thread; the dialog fills the list afterwards.
struct ListingJob {
    CSelectDestLogic* logic;
    int32_t folder;
    bool search;
    std::string text;
    std::vector<DestinationRow> rows;
};

// Unlike the book listing, this posts no progress, so the dialog endpoint goes unused.
int ListDestinations(void* data, platform::EndpointHandle /*dialog*/)
{
    auto* job = static_cast<ListingJob*>(data);
    job->rows = job->search ? job->logic->ListSearch(job->folder, job->text.c_str()) : job->logic->ListFolder(job->folder);
    return 0;
}

} // namespace

// With orderKept true, the header keeps its sort indicator; callers pass true only after a
// removal, which keeps the order. Item data holds the record id, the key SortReportList looks for.
void FillRows(QTreeWidget* list, const std::vector<DestinationRow>& rows, bool orderKept)
{
    const QSignalBlocker block(list);
    list->clear();
    if (!orderKept)
        list->header()->setSortIndicatorShown(false);
    // The two pictures are made once: each one the style makes is read and decoded anew.
    const QIcon group = list->style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon address = list->style()->standardIcon(QStyle::SP_FileIcon);
    QList<QTreeWidgetItem*> items;
    // All items go in with one addTopLevelItems call rather than one at a time.
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const DestinationRow& row : rows) {
        auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(row.name), QString::fromStdString(row.second)});
        item->setData(0, Qt::UserRole, row.id);
        item->setIcon(0, row.Image() ? group : address);
        items.append(item);
    }
    list->addTopLevelItems(items);
}

// ---- Select Destination ----

CDSelectDest::CDSelectDest(IMessageNotifier& notifier, CSelectDestLogic::Mode mode, int32_t deviceClass,
                           std::string bookName, QWidget* parent)
    : QDialog(parent), m_notifier(notifier),
      m_logic(m_book, notifier, BookpickerString(IDS_SELECT_DESTINATION), mode, deviceClass, this),
      m_strBook(std::move(bookName)), m_nDeviceClass(deviceClass)
{
    setObjectName(ControlName(2000));
    InstallHelp(this, HELP_SELECT_DESTINATION);
    // Members mode is Select Member inside the group sheet; it changes only the title and the top
    // text here.
    const bool members = mode == CSelectDestLogic::Members;
    setWindowTitle(BookpickerText(members ? IDS_SELECT_MEMBER : IDS_SELECT_DESTINATION));
    auto* text = new QLabel(members ? BookpickerText(IDS_SELECT_MEMBER_TEXT)
                                    : BookpickerControlText(2000, 1003),
                            this);
    text->setObjectName(ControlName(1003));
    m_pToggle = Button(this, 1013, BookpickerControlText(2000, 1013));
    // Checked means m_pAddresses shows search results; unchecked means it shows the folder.
    m_pToggle->setCheckable(true);
    m_pSearch = NewLineEdit(this, 1008);
    auto* search = Button(this, 1009, BookpickerControlText(2000, 1009));
    m_pFolders = new QComboBox(this);
    m_pFolders->setObjectName(ControlName(1021));
    m_pAddresses = DestinationList(this, 1002, 140, 150);
    auto* add = Button(this, 1005, BookpickerControlText(2000, 1005));
    auto* chosenLabel = new QLabel(BookpickerControlText(2000, 1011), this);
    chosenLabel->setObjectName(ControlName(1011));
    m_pChosen = DestinationList(this, 1004, 100, 80);
    chosenLabel->setBuddy(m_pChosen);
    auto* remove = Button(this, 1012, BookpickerControlText(2000, 1012));
    m_pNew = Button(this, 1007, BookpickerControlText(2000, 1007));
    auto* property = Button(this, 1006, BookpickerControlText(2000, 1006));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(2));

    auto* grid = new QGridLayout(this);
    grid->addWidget(text, 0, 0, 1, 3);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_pToggle);
    searchRow->addWidget(m_pSearch, 1);
    searchRow->addWidget(search);
    grid->addLayout(searchRow, 1, 0);
    grid->addWidget(m_pFolders, 2, 0);
    grid->addWidget(m_pAddresses, 3, 0);
    grid->addWidget(add, 3, 1, Qt::AlignVCenter);
    grid->addWidget(chosenLabel, 2, 2);
    grid->addWidget(m_pChosen, 3, 2);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_pNew);
    actions->addWidget(property);
    actions->addStretch();
    actions->addWidget(remove);
    grid->addLayout(actions, 4, 0, 1, 3);
    grid->addWidget(buttons, 5, 0, 1, 3);
    resize(680, 420);
    // Tab follows the layout: the buttons under the lists from left to right.
    ChainTabOrder({m_pToggle, m_pSearch, search, m_pFolders, m_pAddresses, add, m_pChosen, m_pNew, property, remove});

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(search, &QPushButton::clicked, this, &CDSelectDest::Search);
    connect(add, &QPushButton::clicked, this, &CDSelectDest::Add);
    connect(m_pAddresses, &QTreeWidget::itemDoubleClicked, this, &CDSelectDest::Add);
    // The chosen list is refilled even when no row was selected. Its sort indicator stays because
    // removing keeps the order.
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = CurrentRow(m_pChosen);
        if (row >= 0)
            m_logic.Remove(static_cast<size_t>(row));
        FillRows(m_pChosen, m_logic.Chosen(), true);
        m_pAddresses->setFocus();
    });
    connect(m_pNew, &QPushButton::clicked, this, &CDSelectDest::NewDestination);
    connect(property, &QPushButton::clicked, this, &CDSelectDest::Property);
    connect(m_pToggle, &QPushButton::clicked, this, [this](bool on) {
        // On gives the current folder's search with no text; off gives the folder itself. Either
        // result replaces m_rows so SelectedRow stays aligned.
        m_rows = on ? m_logic.ListSearch(m_logic.CurrentFolder(), nullptr) : m_logic.ListFolder(m_logic.CurrentFolder());
        FillRows(m_pAddresses, m_rows);
    });
    // Every choice lists its folder, the one already shown too: after a search it shows the folder again.
    connect(m_pFolders, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // The folder id is the item's data, not its index. New is enabled or disabled for each
        // folder.
        m_logic.SetCurrentFolder(m_pFolders->itemData(index).toInt());
        m_pNew->setEnabled(m_logic.CanCreateNew());
        ListCurrentFolder();
    });
    connect(m_pAddresses->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortReportList(m_pAddresses, [this, column]() -> const SortState& {
            // SortAddresses reorders m_rows in place, so list row i is still m_rows[i] after the
            // refill.
            const SortState& sort = m_logic.SortAddresses(m_rows, column);
            FillRows(m_pAddresses, m_rows);
            return sort;
        });
    });
    connect(m_pChosen->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortReportList(m_pChosen, [this, column]() -> const SortState& {
            const SortState& sort = m_logic.SortChosen(column);
            FillRows(m_pChosen, m_logic.Chosen());
            return sort;
        });
    });
}

// -1 when there is no path for the name or the book cannot be opened, otherwise 1 for OK and 2 for
// any other close. Clearing m_ids makes sure an earlier result cannot remain after a cancel.
int CDSelectDest::OpenPhoneBook()
{
    const std::string path = CPickerPhoneBook::GetPhoneBookPath(m_strBook);
    if (path.empty() || m_book.Initiate(path, 0) != 1)
        return -1;
    m_ids.clear();
    Start();
    return exec() == QDialog::Accepted ? 1 : 2;
}

// With no book name, Search and Property return at once, and New uses the creation dialog that has
// no book. Start is not called, so the folder combo stays empty.
int CDSelectDest::RunWithoutBook()
{
    m_strBook.clear();
    return exec() == QDialog::Accepted ? 1 : 2;
}

void CDSelectDest::Start()
{
    // No combo signals fire while the folder list is being rebuilt.
    const QSignalBlocker block(m_pFolders);
    m_pFolders->clear();
    for (const FolderItem& folder : m_logic.Folders())
        m_pFolders->addItem(folder.textId ? BookpickerText(folder.textId) : QString::fromStdString(folder.name), folder.id);
    if (m_pFolders->count() > 0) {
        // findData gives -1 when the start folder is not listed, and max turns that into the first
        // folder. For example, a missing id gives -1, which becomes index 0.
        const int start = std::max(m_pFolders->findData(m_nStartFolder), 0);
        m_pFolders->setCurrentIndex(start);
        m_logic.SetCurrentFolder(m_pFolders->itemData(start).toInt());
    }
    m_pNew->setEnabled(m_logic.CanCreateNew());
    m_rows = m_logic.ListFolder(m_logic.CurrentFolder());
    FillRows(m_pAddresses, m_rows);
}

void CDSelectDest::ListCurrentFolder()
{
    m_pToggle->setChecked(false);
    m_rows = m_logic.ListFolder(m_logic.CurrentFolder());
    FillRows(m_pAddresses, m_rows);
}

// Runs on a worker under the searching dialog, then checks the toggle to show that the list holds
// search results.
void CDSelectDest::Search()
{
    if (m_strBook.empty())
        return;
    ListingJob job{&m_logic, m_logic.CurrentFolder(), true, EditText(m_pSearch), {}};
    CDDiscover discover(this);
    discover.Run(BookpickerString(IDS_SELECT_DESTINATION), BookpickerString(IDS_SEARCHING), 0, ListDestinations, &job);
    m_rows = std::move(job.rows);
    FillRows(m_pAddresses, m_rows);
    m_pToggle->setChecked(true);
}

void CDSelectDest::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Plain Enter in the search box runs the search instead of pressing OK. Every other key,
    // including Enter elsewhere, is handled by QDialog as usual.
    if (enter && event->modifiers() == Qt::NoModifier && m_pSearch->hasFocus()) {
        Search();
        return;
    }
    QDialog::keyPressEvent(event);
}

const DestinationRow* CDSelectDest::SelectedRow() const
{
    const int row = CurrentRow(m_pAddresses);
    // The pointer points into m_rows and is valid only until m_rows is next replaced.
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? &m_rows[static_cast<size_t>(row)] : nullptr;
}

void CDSelectDest::Add()
{
    // When the logic refuses the row, the chosen list is not refilled.
    if (const DestinationRow* row = SelectedRow())
        if (m_logic.Add(*row))
            FillRows(m_pChosen, m_logic.Chosen());
    m_pAddresses->setFocus();
}

void CDSelectDest::ReloadAfterChange()
{
    // The book is opened again so the listing reads what the other dialog wrote. m_bChanged
    // records that the book was modified.
    m_book.Initiate(CPickerPhoneBook::GetPhoneBookPath(m_strBook), 1);
    m_bChanged = true;
    ListingJob job{&m_logic, m_logic.CurrentFolder(), false, {}, {}};
    CDProgress progress(this);
    progress.Run(BookpickerString(IDS_LOADING_PHONEBOOK), 0, ListDestinations, &job);
    // A reload always lists the folder, so the toggle is unchecked even if a search was shown.
    m_pToggle->setChecked(false);
    m_rows = std::move(job.rows);
    FillRows(m_pAddresses, m_rows);
}

void CDSelectDest::NewDestination()
{
    char name[kTextBuffer], number[kTextBuffer], sub[kTextBuffer], pass[kTextBuffer];
    int ifax = 0, withSub = 0, newId = 0;
    if (m_strBook.empty()) {
        // Without a book, the creation dialog runs only for its own sake, and the buffers it fills
        // are not read here.
        PB2APICreateNewAddress(this, m_nDeviceClass, name, number, sub, pass, &ifax, &withSub, kTextBuffer);
    } else if (PB2APICreateNewAddressWithPhoneBook(m_strBook.c_str(), m_logic.CurrentFolder(), this, m_nDeviceClass,
                                                   name, number, sub, pass, &ifax, &withSub, kTextBuffer, &newId) == 1) {
        ReloadAfterChange();
    }
    m_pAddresses->setFocus();
}

void CDSelectDest::Property()
{
    const DestinationRow* selected = SelectedRow();
    if (m_strBook.empty() || !selected)
        return;
    // A copy is taken because ReloadAfterChange replaces m_rows and would leave the selected
    // pointer dangling.
    const DestinationRow row = *selected;
    m_book.Initiate(CPickerPhoneBook::GetPhoneBookPath(m_strBook), 1);
    int changed = 0;
    if (row.type == PB_RECORD_GROUP)
        PB2APIShowGroupWithPhoneBook(this, m_nDeviceClass, m_strBook.c_str(), row.id, 1, &changed);
    else
        PB2APIShowAddressWithPhoneBook(this, m_nDeviceClass, m_strBook.c_str(), row.id, 0, &changed);
    // When the sheet reports no change, the book is not reloaded and the chosen list is left as it
    // is.
    if (changed != 1)
        return;
    ReloadAfterChange();
    m_logic.RefreshChosen(row.id);
    FillRows(m_pChosen, m_logic.Chosen());
}

void CDSelectDest::accept()
{
    // Always closes with OK, giving the logic the selected row or null. The logic decides which
    // ids result.
    m_ids = m_logic.Accept(SelectedRow());
    QDialog::accept();
}

// ---- address sheet ----

CPSAddress::CPSAddress(CAddressPageLogic& logic, const QString& caption, QWidget* parent)
    : QDialog(parent), m_logic(logic)
{
    setObjectName(ControlName(3000));
    InstallHelp(this, HELP_SELECT_DESTINATION);
    setWindowTitle(caption);
    auto* page = new QWidget;
    page->setObjectName(ControlName(101));
    m_pName = NewLineEdit(page, IDC_ADDRESS_NAME);
    m_pKindFax = new QRadioButton(BookpickerControlText(kAddressPage, IDC_KIND_FAX), page);
    m_pKindFax->setObjectName(ControlName(IDC_KIND_FAX));
    m_pKindIfax = new QRadioButton(BookpickerControlText(kAddressPage, IDC_KIND_IFAX), page);
    m_pKindIfax->setObjectName(ControlName(IDC_KIND_IFAX));
    m_pFax = NewLineEdit(page, IDC_FAX_NUMBER);
    m_pIfax = NewLineEdit(page, IDC_IFAX_ADDRESS);
    m_pFCode = CheckBox(page, IDC_USE_FCODE, BookpickerControlText(kAddressPage, IDC_USE_FCODE));
    m_pSub = NewLineEdit(page, IDC_SUBADDRESS);
    m_pPass = NewLineEdit(page, IDC_PASSCODE);
    m_pConfirm = CheckBox(page, IDC_RECEPTION_CONFIRM, BookpickerControlText(kAddressPage, IDC_RECEPTION_CONFIRM));
    m_pInitial = NewLineEdit(page, IDC_INITIAL);
    m_pFavorite = CheckBox(page, IDC_FAVORITE, BookpickerControlText(kAddressPage, IDC_FAVORITE));
    auto* subLabel = new QLabel(BookpickerControlText(kAddressPage, IDC_SUBADDRESS_LABEL), page);
    subLabel->setObjectName(ControlName(IDC_SUBADDRESS_LABEL));
    subLabel->setBuddy(m_pSub);
    auto* passLabel = new QLabel(BookpickerControlText(kAddressPage, IDC_PASSCODE_LABEL), page);
    passLabel->setObjectName(ControlName(IDC_PASSCODE_LABEL));
    passLabel->setBuddy(m_pPass);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(PageText(page, m_logic.ReadOnly(), BookpickerControlText(kAddressPage, 1003),
                                   IDS_ADDRESS_READ_ONLY_TEXT));
    auto* form = new QFormLayout;
    pageLayout->addLayout(form);
    form->addRow(BookpickerControlText(kAddressPage, IDC_ADDRESS_NAME), m_pName);
    form->addRow(m_pKindFax, m_pFax);
    form->addRow(QString(), m_pFCode);
    form->addRow(subLabel, m_pSub);
    form->addRow(passLabel, m_pPass);
    form->addRow(m_pKindIfax, m_pIfax);
    form->addRow(QString(), m_pConfirm);
    form->addRow(BookpickerControlText(kAddressPage, IDC_INITIAL), m_pInitial);
    form->addRow(QString(), m_pFavorite);
    // The number follows the name, whichever kind it is; the kind's choice (arrow keys between the
    // two) follows its number box.
    ChainTabOrder({m_pName, m_pFax, m_pKindFax, m_pFCode, m_pSub, m_pPass, m_pIfax, m_pKindIfax, m_pConfirm, m_pInitial,
                   m_pFavorite});
    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, BookpickerText(IDS_ADDRESS));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(2));
    m_pApply = buttons->button(QDialogButtonBox::Apply);
    m_pApply->setObjectName(ControlName(0x3021)); // ID_APPLY_NOW
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pApply, &QPushButton::clicked, this, &CPSAddress::Apply);
    // textEdited fires only for the user's typing, not for ShowValues' setText, so showing values
    // never marks the sheet modified.
    for (QLineEdit* edit : {m_pName, m_pFax, m_pIfax, m_pSub, m_pPass, m_pInitial})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            m_logic.MarkModified();
            m_pApply->setEnabled(true);
        });
    // clicked is not emitted by setChecked. Each user click takes the values and shows them again,
    // so the enabled controls follow the new kind or option.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{m_pKindFax, m_pKindIfax, m_pFCode, m_pFavorite, m_pConfirm})
        connect(button, &QAbstractButton::clicked, this, [this] {
            m_logic.MarkModified();
            TakeValues();
            ShowValues();
            m_pApply->setEnabled(true);
        });
    ShowValues();
    m_pApply->setEnabled(false);
    // The sheet opens in its first field, so the first text typed is its name.
    m_pName->setFocus();
}

void CPSAddress::ShowValues()
{
    const AddressValues& v = m_logic.Values();
    m_pName->setText(QString::fromStdString(v.name));
    // Any kind other than PB_RECORD_IFAX is shown as fax.
    m_pKindFax->setChecked(v.kind != PB_RECORD_IFAX);
    m_pKindIfax->setChecked(v.kind == PB_RECORD_IFAX);
    m_pFax->setText(QString::fromStdString(v.faxNumber));
    m_pIfax->setText(QString::fromStdString(v.mailAddress));
    m_pFCode->setChecked(v.useFCode);
    m_pSub->setText(QString::fromStdString(v.subAddress));
    m_pPass->setText(QString::fromStdString(v.passCode));
    m_pConfirm->setChecked(v.receptionConfirm);
    m_pInitial->setText(QString::fromStdString(v.initial));
    m_pFavorite->setChecked(v.favorite);
    const std::pair<QWidget*, int> controls[] = {
        {m_pName, IDC_ADDRESS_NAME}, {m_pKindFax, IDC_KIND_FAX}, {m_pKindIfax, IDC_KIND_IFAX},
        {m_pFax, IDC_FAX_NUMBER},    {m_pIfax, IDC_IFAX_ADDRESS}, {m_pFCode, IDC_USE_FCODE},
        {m_pSub, IDC_SUBADDRESS},    {m_pPass, IDC_PASSCODE},     {m_pConfirm, IDC_RECEPTION_CONFIRM},
        {m_pInitial, IDC_INITIAL},   {m_pFavorite, IDC_FAVORITE}};
    // The logic decides each control's enabled state. The read-only state applies only to line
    // edits.
    for (const auto& [widget, id] : controls) {
        widget->setEnabled(m_logic.IsEnabled(id));
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setReadOnly(m_logic.IsReadOnly(id));
    }
    for (int id : {IDC_SUBADDRESS_LABEL, IDC_PASSCODE_LABEL})
        findChild<QLabel*>(ControlName(id))->setEnabled(m_logic.IsEnabled(id));
}

void CPSAddress::TakeValues()
{
    AddressValues& v = m_logic.Values();
    v.name = EditText(m_pName);
    // When the Internet-fax button is not checked, the kind stored is fax, whatever the record
    // held before.
    v.kind = m_pKindIfax->isChecked() ? PB_RECORD_IFAX : PB_RECORD_FAX;
    v.faxNumber = EditText(m_pFax);
    v.mailAddress = EditText(m_pIfax);
    v.useFCode = m_pFCode->isChecked();
    v.subAddress = EditText(m_pSub);
    v.passCode = EditText(m_pPass);
    v.receptionConfirm = m_pConfirm->isChecked();
    v.initial = EditText(m_pInitial);
    v.favorite = m_pFavorite->isChecked();
}

bool CPSAddress::Apply()
{
    TakeValues();
    const bool applied = m_logic.Apply();
    ShowValues(); // a refusal may have brought the saved values back
    // After a refusal Apply stays enabled, so the same values can be submitted again.
    m_pApply->setEnabled(!applied);
    if (!applied) {
        // The warning was shown: the edit at fault takes the focus, its text selected for mending.
        if (auto* edit = findChild<QLineEdit*>(ControlName(m_logic.FaultControl()))) {
            edit->setFocus();
            edit->selectAll();
        }
    }
    return applied;
}

void CPSAddress::accept()
{
    // The sheet stays open when Apply is refused.
    if (Apply())
        QDialog::accept();
}

// ---- group sheet ----

CPSGroup::CPSGroup(CGroupPageLogic& logic, CPickerPhoneBook* book, std::string bookName, int32_t folderId,
                   int32_t deviceClass, QWidget* parent)
    : QDialog(parent), m_logic(logic), m_pBook(book), m_strBook(std::move(bookName)), m_nFolder(folderId),
      m_nDeviceClass(deviceClass)
{
    setObjectName(ControlName(4000));
    InstallHelp(this, HELP_GROUP);
    setWindowTitle(BookpickerText(IDS_CREATE_GROUP));
    auto* page = new QWidget;
    page->setObjectName(ControlName(102));
    m_pName = NewLineEdit(page, IDC_GROUP_NAME);
    m_pFavorite = CheckBox(page, IDC_FAVORITE, BookpickerControlText(kGroupPage, IDC_FAVORITE));
    m_pMembers = DestinationList(page, IDC_GROUP_MEMBERS, 140, 150);
    auto* select = Button(page, IDC_GROUP_SELECT, BookpickerControlText(kGroupPage, IDC_GROUP_SELECT));
    auto* create = Button(page, IDC_GROUP_NEW_ADDRESS, BookpickerControlText(kGroupPage, IDC_GROUP_NEW_ADDRESS));
    auto* remove = Button(page, IDC_GROUP_DELETE, BookpickerControlText(kGroupPage, IDC_GROUP_DELETE));
    auto* property = Button(page, IDC_GROUP_PROPERTY, BookpickerControlText(kGroupPage, IDC_GROUP_PROPERTY));
    auto* form = new QFormLayout;
    form->addRow(BookpickerControlText(kGroupPage, IDC_GROUP_NAME), m_pName);
    auto* row = new QHBoxLayout;
    for (QPushButton* b : {select, create, remove, property})
        row->addWidget(b);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(PageText(page, m_logic.ReadOnly(), BookpickerControlText(kGroupPage, 1003),
                                   IDS_GROUP_READ_ONLY_TEXT));
    pageLayout->addLayout(form);
    pageLayout->addWidget(m_pMembers);
    pageLayout->addLayout(row);
    pageLayout->addWidget(m_pFavorite);
    ChainTabOrder({m_pName, m_pMembers, select, create, remove, property, m_pFavorite});
    auto* tabs = new QTabWidget(this);
    tabs->addTab(page, BookpickerControlText(kGroupPage, 0));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(2));
    buttons->button(QDialogButtonBox::Apply)->setObjectName(ControlName(0x3021));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &CPSGroup::Apply);
    // Unlike the address sheet, the name and favorite are written into the logic on each user
    // edit, so Apply reads them there directly.
    connect(m_pName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_logic.Name() = text.toStdString();
        m_logic.MarkModified();
    });
    connect(m_pFavorite, &QCheckBox::clicked, this, [this](bool on) {
        m_logic.Favorite() = on;
        m_logic.MarkModified();
    });
    connect(select, &QPushButton::clicked, this, &CPSGroup::SelectMembers);
    connect(create, &QPushButton::clicked, this, &CPSGroup::NewAddress);
    connect(remove, &QPushButton::clicked, this, [this] {
        const int index = CurrentRow(m_pMembers);
        if (index < 0)
            return;
        m_logic.Remove(static_cast<size_t>(index));
        m_logic.MarkModified();
        FillRows(m_pMembers, m_logic.Members(), true);
    });
    connect(property, &QPushButton::clicked, this, [this] {
        const int index = CurrentRow(m_pMembers);
        // The property sheet gets the member's record id with 1. Only m_bBookChanged records
        // whether it saved a change; the member list is not refilled here.
        if (index < 0 || m_strBook.empty())
            return;
        int changed = 0;
        PB2APIShowAddressWithPhoneBook(this, m_nDeviceClass, m_strBook.c_str(),
                                       m_logic.Members()[static_cast<size_t>(index)].id, 1, &changed);
        m_bBookChanged = m_bBookChanged || changed == 1;
    });
    connect(m_pMembers->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        SortReportList(m_pMembers, [this, column]() -> const SortState& {
            const SortState& sort = m_logic.Sort(column);
            FillRows(m_pMembers, m_logic.Members());
            return sort;
        });
    });
    ShowValues();
    m_pName->setFocus();
}

void CPSGroup::ShowValues()
{
    m_pName->setText(QString::fromStdString(m_logic.Name()));
    m_pFavorite->setChecked(m_logic.Favorite());
    FillRows(m_pMembers, m_logic.Members());
    // The enabled states come from the logic, which looks each control up by its id.
    for (int id : {IDC_GROUP_NAME, IDC_FAVORITE, IDC_GROUP_SELECT, IDC_GROUP_NEW_ADDRESS, IDC_GROUP_DELETE, IDC_GROUP_PROPERTY})
        findChild<QWidget*>(ControlName(id))->setEnabled(m_logic.IsEnabled(id));
}

void CPSGroup::SelectMembers()
{
    if (m_strBook.empty() || !m_pBook) {
        PB2APISelectMember(this);
        return;
    }
    // Select Member opens on the folder the group is made in.
    CPrompterNotifier notifier(BookpickerPrompter());
    CDSelectDest members(notifier, CSelectDestLogic::Members, kDeviceClassUnspecified, m_strBook, this);
    members.SetStartFolder(m_nFolder);
    if (members.OpenPhoneBook() != 1)
        return;
    const std::vector<int32_t> ids = members.ResultIds();
    // The book is opened again after Select Member closes, so AddMembers reads its records as they
    // are now.
    m_pBook->Initiate(CPickerPhoneBook::GetPhoneBookPath(m_strBook), 1);
    // Modified is marked only when at least one id was added as a new member.
    if (m_logic.AddMembers(*m_pBook, ids) > 0)
        m_logic.MarkModified();
    FillRows(m_pMembers, m_logic.Members());
}

void CPSGroup::NewAddress()
{
    char name[kTextBuffer], number[kTextBuffer], sub[kTextBuffer], pass[kTextBuffer];
    int ifax = 0, withSub = 0, newId = 0;
    if (m_strBook.empty() || !m_pBook) {
        // Without a book, the new address dialog runs with the group's device class and its
        // results are not used.
        PB2APICreateNewAddress(this, kGroupAddressClass, name, number, sub, pass, &ifax, &withSub, kTextBuffer);
        return;
    }
    if (PB2APICreateNewAddressWithPhoneBook(m_strBook.c_str(), m_nFolder, this, kGroupAddressClass, name, number, sub, pass,
                                            &ifax, &withSub, kTextBuffer, &newId) != 1)
        return;
    // Set as soon as the record exists, even if AddMembers then adds nothing.
    m_bBookChanged = true;
    m_pBook->Initiate(CPickerPhoneBook::GetPhoneBookPath(m_strBook), 1);
    if (m_logic.AddMembers(*m_pBook, {newId}) > 0)
        m_logic.MarkModified();
    FillRows(m_pMembers, m_logic.Members());
}

// All checks and saving belong to the logic; unlike the address sheet, nothing is read from the
// widgets first.
bool CPSGroup::Apply() { return m_logic.Apply(); }

void CPSGroup::accept()
{
    // The sheet stays open when the logic's Apply refuses.
    if (Apply())
        QDialog::accept();
}
