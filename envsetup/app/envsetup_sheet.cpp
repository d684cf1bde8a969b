/*
 * Builds the environment sheet's Qt widgets: a tab dialog with a header page and a printer page,
 * each a thin view over a logic object that holds the values. A page passes each user action to
 * its logic, redraws from the logic's state and emits Changed, which the sheet answers by enabling
 * Apply from the logic's CanApply. The printer page is set up only when its tab is first shown,
 * and its printer list arrives later through a queued call to OnListAnswer. OK and Apply both go
 * through the logic's Apply, and when that refuses, the sheet switches to the failing page instead
 * of closing.
 */
#include "envsetup/app/envsetup_sheet.h"

#include "common/fax_number.h"
#include "common/prompter.h"
#include "common/resource_locale.h"
#include "common/resource_module.h"
#include "uiwidgets/control_name.h"
#include "uiwidgets/view_helpers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString ControlText(int nDialog, int nId)
{
    // The text is looked up by both the dialog id and the control id, so each control's text is
    // tied to its own dialog.
    return QtText(EnvString(ControlTextId(static_cast<uint32_t>(nDialog), static_cast<uint32_t>(nId))));
}

// A label for a control, its text the control's, its buddy the control.
QLabel* LabelFor(QWidget* control, int nDialog, int nId)
{
    // setBuddy lets the label's mnemonic move focus to the control it names.
    auto* label = new QLabel(ControlText(nDialog, nId));
    label->setBuddy(control);
    return label;
}

// Lets a box hold only what the header's telephone number may hold: a key or a paste of anything
// else is refused. A stored text that is not such a number is shown as it is, and characters may
// still be taken out of it.
class CHeaderNumberValidator : public QValidator {
public:
    // m_shown starts as the box's current text, and the textChanged connection keeps it current
    // after every accepted change, including a setText that bypasses the validator.
    explicit CHeaderNumberValidator(QLineEdit* box) : QValidator(box), m_shown(box->text())
    {
        connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { m_shown = text; });
    }
    State validate(QString& text, int&) const override
    {
        // Returning Invalid makes QLineEdit drop the key or paste and emit inputRejected, which
        // shows the note below the box.
        return IsHeaderNumberText(Utf8Text(text)) || IsTakenOutOfShown(text) ? Acceptable : Invalid;
    }

private:
    bool IsTakenOutOfShown(const QString& text) const
    {
        // Greedy subsequence test: each character of text must occur in m_shown after the previous
        // match. Example: shown "1-2x3" and text "12x3" match at 0, 2, 3 and 4, so the result is
        // true. Text "21" fails because no '1' follows the '2' at 2. Removing a whole selected
        // span also passes, and empty text returns true.
        qsizetype at = 0;
        for (const QChar c : text) {
            at = m_shown.indexOf(c, at);
            if (at < 0)
                return false;
            ++at;
        }
        return true;
    }
    QString m_shown; // the text the box shows, before the edit being checked
};

QIcon ListIcon(int nImage)
{
    // The clamp keeps any nImage within indexes 0 to 3 of kPrinterListIcons.
    return QIcon(LoadResourcePicture(QELTA_RESOURCE_ICON, kPrinterListIcons[std::clamp(nImage, 0, 3)]));
}

} // namespace

// ---- Header Setting ----

CPPHeader::CPPHeader(CPPHeaderLogic& logic, QWidget* parent)
    : QWidget(parent), m_Logic(logic), m_pFace(Named(new QLineEdit, IDC_FONT_FACE)),
      m_pSize(Named(new QLineEdit, IDC_FONT_SIZE)), m_pUserName(Named(new QLineEdit, IDC_HEADER_USER_NAME)),
      m_pTelNumber(Named(new QLineEdit, IDC_HEADER_TEL_NUMBER)), m_pTelNote(Named(new QLabel, IDC_TEL_NUMBER_NOTE))
{
    // Object names come from the resource ids, so widgets can be found by name, as ShowFailedPage
    // does with findChild.
    setObjectName(ControlName(IDD_HEADER_SETTING));
    constexpr int D = IDD_HEADER_SETTING;
    // Face and size change only through the chooser behind the select button, which keeps them in
    // step with the logic.
    m_pFace->setReadOnly(true);
    m_pSize->setReadOnly(true);
    // The validator is parented to the box, so Qt deletes it with the box.
    m_pTelNumber->setValidator(new CHeaderNumberValidator(m_pTelNumber));
    // A refused key or paste is told under the box until the next edit is taken.
    m_pTelNote->setText(QtText(EnvString(IDS_TEL_NUMBER_REFUSED)));
    m_pTelNote->setWordWrap(true);
    m_pTelNote->hide();
    connect(m_pTelNumber, &QLineEdit::inputRejected, m_pTelNote, &QLabel::show);
    auto* select = Named(new QPushButton(ControlText(D, IDC_SELECT_FONT)), IDC_SELECT_FONT);

    // Labels go in column 0 and fields span columns 1 and 2, except in the size row, where the
    // select button takes column 2. Row 5 takes the spare height, so the rows stay at the top.
    auto* grid = new QGridLayout(this);
    grid->addWidget(LabelFor(m_pFace, D, IDC_FONT_FACE), 0, 0);
    grid->addWidget(m_pFace, 0, 1, 1, 2);
    grid->addWidget(LabelFor(m_pSize, D, IDC_FONT_SIZE), 1, 0);
    grid->addWidget(m_pSize, 1, 1);
    grid->addWidget(select, 1, 2);
    grid->addWidget(LabelFor(m_pUserName, D, IDC_HEADER_USER_NAME), 2, 0);
    grid->addWidget(m_pUserName, 2, 1, 1, 2);
    grid->addWidget(LabelFor(m_pTelNumber, D, IDC_HEADER_TEL_NUMBER), 3, 0);
    grid->addWidget(m_pTelNumber, 3, 1, 1, 2);
    grid->addWidget(m_pTelNote, 4, 1, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setColumnStretch(1, 1);
    ChainTabOrder({m_pFace, m_pSize, select, m_pUserName, m_pTelNumber});

    // Changed is emitted even when the chooser was cancelled, because the sheet only re-reads
    // CanApply, and a cancelled choice leaves the logic's modified flag untouched.
    connect(select, &QPushButton::clicked, this, [this] {
        m_Logic.OnSelectFont();
        ShowFont();
        emit Changed();
    });
    // textEdited fires only for user edits, not for the setText calls in Init, so showing the
    // stored values does not mark the page modified.
    connect(m_pUserName, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_Logic.m_strUserName = Utf8Text(text);
        m_Logic.OnEditChanged();
        emit Changed();
    });
    // Hiding the note here means the next accepted edit clears an earlier refusal message.
    connect(m_pTelNumber, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_pTelNote->hide();
        m_Logic.m_strTelNumber = Utf8Text(text);
        m_Logic.OnEditChanged();
        emit Changed();
    });
}

void CPPHeader::Init()
{
    // The logic must read the stored values before the boxes show them.
    m_Logic.OnInitDialog();
    ShowFont();
    m_pUserName->setText(QtText(m_Logic.m_strUserName));
    m_pTelNumber->setText(QtText(m_Logic.m_strTelNumber));
    m_pTelNote->hide(); // a stored number is shown as it is: no key was refused
}

void CPPHeader::ShowFont()
{
    m_pFace->setText(QtText(m_Logic.FontFace()));
    // Moving the cursor to 0 makes a long face name show its beginning rather than its end.
    m_pFace->setCursorPosition(0);
    m_pSize->setText(QtText(m_Logic.SizeText()));
}

// ---- Printer Setting ----

CPPPrinter::CPPPrinter(CPPPrinterLogic& logic, QWidget* parent)
    : QWidget(parent), m_Logic(logic), m_pUse(Named(new QCheckBox, IDC_USE_USER_PRINTER)),
      m_pList(Named(new QTreeWidget, IDC_PRINTER_LIST)), m_pNote(Named(new QLabel, IDC_LIST_NOTE)),
      m_pSetDefault(Named(new QPushButton, IDC_SET_DEFAULT)), m_pUpdate(Named(new QPushButton, IDC_UPDATE_LIST))
{
    setObjectName(ControlName(IDD_PRINTER_SETTING));
    constexpr int D = IDD_PRINTER_SETTING;
    m_pUse->setText(ControlText(D, IDC_USE_USER_PRINTER));
    m_pSetDefault->setText(ControlText(D, IDC_SET_DEFAULT));
    m_pUpdate->setText(ControlText(D, IDC_UPDATE_LIST));

    // Titles and widths come from the logic's Columns, so column i here is the same column i that
    // PrinterRow::Text and OnColumnClick use.
    const auto columns = CPPPrinterLogic::Columns();
    QStringList titles;
    std::vector<int> widths;
    for (const PrinterColumn& column : columns) {
        titles << QtText(EnvString(column.nTitle));
        widths.push_back(column.nWidth);
    }
    m_pList->setHeaderLabels(titles);
    m_pList->setRootIsDecorated(false);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setAllColumnsShowFocus(true);
    m_pList->setSortingEnabled(false); // the logic sorts
    // sectionClicked reports the logical index, so moving a section does not change which column
    // OnColumnClick sorts.
    m_pList->header()->setSectionsMovable(true);
    m_pList->header()->setSectionsClickable(true);
    for (int i = 0; i < static_cast<int>(widths.size()); ++i)
        m_pList->setColumnWidth(i, widths[static_cast<size_t>(i)]);

    m_pNote->setWordWrap(true);
    m_pNote->hide();

    auto* box = new QVBoxLayout(this);
    box->addWidget(m_pUse);
    box->addWidget(m_pList, 1);
    box->addWidget(m_pNote);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pSetDefault);
    buttons->addWidget(m_pUpdate);
    box->addLayout(buttons);
    ChainTabOrder({m_pUse, m_pList, m_pSetDefault, m_pUpdate});

    // Each button runs through Handle, so the page redraws from the logic and the sheet re-checks
    // Apply. Update passes a Wake, so its list arrives later through OnListAnswer.
    connect(m_pUse, &QCheckBox::clicked, this, [this](bool checked) { Handle([&] { m_Logic.OnUseUserPrinter(checked); }); });
    connect(m_pSetDefault, &QPushButton::clicked, this, [this] { Handle([&] { m_Logic.OnSetAsDefault(); }); });
    connect(m_pUpdate, &QPushButton::clicked, this, [this] { Handle([&] { m_Logic.OnUpdateList(Wake()); }); });
    connect(m_pList->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { Handle([&] { m_Logic.OnColumnClick(column); }); });
    // Selection is not routed through Handle, so selecting a row neither rebuilds the list nor
    // emits Changed. No selection is passed as -1.
    connect(m_pList, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = m_pList->selectedItems();
        m_Logic.OnSelect(selected.isEmpty() ? -1 : m_pList->indexOfTopLevelItem(selected.front()));
    });
}

template <typename Handler>
void CPPPrinter::Handle(Handler&& handler)
{
    // The handler runs first, so Refresh and the Apply check see the state it leaves.
    handler();
    Refresh();
    emit Changed();
}

// The worker thread calls the returned callable. The queued invokeMethod posts OnListAnswer to
// this object's thread, so the logic and the widgets are touched only there.
CPPPrinterLogic::Wake CPPPrinter::Wake()
{
    // The logic waits for its question before it goes, and the page goes after the logic.
    return [this] { QMetaObject::invokeMethod(this, &CPPPrinter::OnListAnswer, Qt::QueuedConnection); };
}

void CPPPrinter::OnListAnswer()
{
    // TakeListAnswer returns false when there is no question or its answer was already taken, and
    // then nothing is redrawn.
    if (m_Logic.TakeListAnswer()) {
        Refresh();
        emit Changed();
    }
}

void CPPPrinter::Init()
{
    // Init asks for a listing without an update and passes a Wake. The page first shows the asking
    // note with the list controls as IsEnabled reports them, then fills in when OnListAnswer runs.
    m_Logic.OnInitDialog(Wake());
    Refresh();
}

void CPPPrinter::Refresh()
{
    // The blocker keeps clear() and setCurrentItem from emitting itemSelectionChanged, which would
    // pass a reset or changed row back to OnSelect while the list is being rebuilt.
    const QSignalBlocker blocker(m_pList);
    m_pUse->setChecked(m_Logic.IsUseUserPrinter());
    m_pList->setEnabled(m_Logic.IsEnabled(IDC_PRINTER_LIST));
    m_pSetDefault->setEnabled(m_Logic.IsEnabled(IDC_SET_DEFAULT));
    m_pUpdate->setEnabled(m_Logic.IsEnabled(IDC_UPDATE_LIST));
    const std::string note = m_Logic.ListNote();
    m_pNote->setText(QtText(note));
    m_pNote->setVisible(!note.empty());
    // The list is rebuilt whole from Rows on every refresh, in the order the logic keeps.
    m_pList->clear();
    for (const PrinterRow& row : m_Logic.Rows()) {
        auto* item = new QTreeWidgetItem({QtText(row.strName), QtText(row.strModel), QtText(row.strLocation)});
        item->setIcon(0, ListIcon(row.nImage));
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled); // the check mark is shown, not clicked
        // A row that is not checked gets no check state at all, so only the checked row shows a
        // check indicator.
        if (row.bChecked)
            item->setCheckState(0, Qt::Checked);
        m_pList->addTopLevelItem(item);
    }
    // This restores the highlight from the logic's index, and the live blocker keeps it from
    // calling OnSelect.
    if (m_Logic.SelectedRow() >= 0)
        m_pList->setCurrentItem(m_pList->topLevelItem(m_Logic.SelectedRow()));
}

// ---- the sheet ----

CEnvsetupDlg::CEnvsetupDlg(IPrompter& prompter, HelpOpener opener, QWidget* parent)
    : QDialog(parent), m_Prompter(prompter), m_Opener(std::move(opener)),
      m_Logic(prompter, [this] { return WidgetFontFace(*this); }), m_pTabs(new QTabWidget),
      m_pHeader(new CPPHeader(m_Logic.m_Header)), m_pPrinter(new CPPPrinter(m_Logic.m_Printer))
{
    setWindowTitle(QtText(EnvString(IDS_ENVSETUP_CAPTION)));
    setWindowIcon(QIcon(LoadResourcePicture(QELTA_RESOURCE_ICON, IDI_ENVSETUP)));
    m_pTabs->addTab(m_pHeader, QtText(EnvString(IDS_HEADER_PAGE)));
    m_pTabs->addTab(m_pPrinter, QtText(EnvString(IDS_PRINTER_PAGE)));

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    // OK and Cancel are named 1 and 2, as the header's enum comment gives them.
    ok->setObjectName(ControlName(1));
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(ControlName(2));
    m_pApply = buttons->addButton(QDialogButtonBox::Apply);
    m_pApply->setObjectName(ControlName(ID_APPLY_NOW));
    m_pApply->setText(QtText(EnvString(IDS_APPLY)));
    QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
    help->setObjectName(ControlName(IDHELP));
    // Apply and Help take the focus (a greyed Apply hands it on) but never Enter: that is OK's.
    m_pApply->setAutoDefault(false);
    help->setAutoDefault(false);
    auto* box = new QVBoxLayout(this);
    box->addWidget(m_pTabs, 1);
    box->addWidget(buttons);
    ok->setDefault(true); // in the sheet now, so the sheet takes it as its default

    // accepted goes to the overridden accept, which applies before it closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &CEnvsetupDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEnvsetupDlg::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &CEnvsetupDlg::ShowHelp);
    connect(m_pApply, &QPushButton::clicked, this, &CEnvsetupDlg::Apply);
    // A Changed signal from either page re-evaluates whether Apply is enabled.
    connect(m_pHeader, &CPPHeader::Changed, this, &CEnvsetupDlg::UpdateApply);
    connect(m_pPrinter, &CPPPrinter::Changed, this, &CEnvsetupDlg::UpdateApply);
    // A page reads its settings when it is first shown.
    InitWhenFirstShown(m_pTabs, m_pPrinter, [this] { m_pPrinter->Init(); });
    InstallHelpKey(this, [this] { ShowHelp(); });

    // The header page reads its settings at once. UpdateApply then sets Apply from the freshly
    // read state, and the printer page's reading waits for its tab.
    m_pHeader->Init();
    UpdateApply();
    // The sheet's size is its size hint, grown to at least 560 by 400.
    resize(sizeHint().expandedTo(QSize(560, 400)));
    FocusFirstField(m_pHeader); // the sheet opens in its page, not on the tabs
}

void CEnvsetupDlg::ShowHelp()
{
    OpenHelp(ProgramHelpFolder(), kEnvsetupHelpFile, kEnvsetupHelpContext, m_Prompter,
             {"", EnvString(IDS_ENVSETUP_CAPTION)}, m_Opener);
}

void CEnvsetupDlg::Apply()
{
    // The logic has already shown its message on refusal, so the sheet only switches page and
    // stays open.
    if (!m_Logic.Apply())
        return ShowFailedPage();
    // The printer page is redrawn only if its tab was ever shown and initialised it.
    if (m_Logic.m_Printer.IsInitialized())
        m_pPrinter->Refresh();
    UpdateApply();
}

void CEnvsetupDlg::accept()
{
    // Apply runs whether or not anything changed, so OK writes an initialised header page's values
    // again.
    if (!m_Logic.Apply())
        return ShowFailedPage();
    QDialog::accept();
}

void CEnvsetupDlg::ShowFailedPage()
{
    // FailedPage is the header page when its save failed and the printer page when no printer was
    // chosen.
    if (m_Logic.FailedPage() == IDD_HEADER_SETTING) {
        m_pTabs->setCurrentWidget(m_pHeader);
        return;
    }
    m_pTabs->setCurrentWidget(m_pPrinter);
    // The list is found by the object name the printer page's constructor gave it, and focusing it
    // points the user at the row to pick.
    if (QWidget* list = findChild<QWidget*>(ControlName(IDC_PRINTER_LIST)))
        list->setFocus();
}

void CEnvsetupDlg::UpdateApply() { m_pApply->setEnabled(m_Logic.CanApply()); }

void CQtEnvsetupRunner::Run()
{
    // The sheet lives on the stack with an empty HelpOpener, and exec blocks until it closes.
    CEnvsetupDlg sheet(m_Prompter);
    sheet.exec();
}
