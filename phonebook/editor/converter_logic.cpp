/*
 * Finds the converters installed under a directory named in the registry and runs one of them over
 * the phone book. Each subfolder is checked through its converter.xml and converter.tmx: version
 * "1.1", a module file beside the xml, both function names, and the function for this kind
 * exported by the module. The display name and description are translated, and the list is sorted
 * by display name. CDConverterLogic holds that list for the dialog and supplies its texts. Init
 * fills the list before Convert, which asks for the file, lets the guard bracket the run and runs
 * ConvertProc behind the progress display.
 */
#include "phonebook/editor/converter_logic.h"

#include "common/prompter.h"
#include "common/registry_helper.h"
#include "common/resource_locale.h"
#include "common/xml_value.h"
#include "phonebook/editor/converter.h"
#include "phonebook/store/phone_book.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

using namespace mfpif_Halvet_R1;

namespace {

// Each path must select a node, or ReadNode refuses the converter.
constexpr const char* kVersion = "/address_book_converter/version";
constexpr const char* kModuleName = "/address_book_converter/converter/module-name/value";
constexpr const char* kExtension = "/address_book_converter/converter/support-extension/extension";
constexpr const char* kDescription = "/address_book_converter/converter/support-extension/value";
constexpr const char* kDescriptionId = "/address_book_converter/converter/support-extension/id";
constexpr const char* kName = "/address_book_converter/converter/name/value";
constexpr const char* kNameId = "/address_book_converter/converter/name/id";
// Picks the function element whose type attribute is generic_import; its name is the exported
// symbol that gets looked up.
constexpr const char* kImportName =
    "/address_book_converter/converter/functions/function[@type='generic_import']/name";
constexpr const char* kExportName =
    "/address_book_converter/converter/functions/function[@type='generic_export']/name";

// A converter that cannot be used; caught by ReadConverterInfo.
struct Unusable {};

// Every failed check throws Unusable, and ReadConverterInfo's catch turns it, or any other
// exception, into false.
void Require(bool ok)
{
    if (!ok)
        throw Unusable{};
}

// A decoded text; one over the field size refuses the converter.
std::string Decoded(const INodePtr& node)
{
    const DOMString text = node->getText();
    // Decoded in the process code page; a text longer than kMaxConverterText throws, so one long
    // node refuses the whole converter.
    std::string value = DecodeXmlValue(std::string(text.data(), text.size()), 1, platform::processCodePage());
    Require(value.size() <= kMaxConverterText);
    return value;
}

std::string ReadNode(const IDocumentPtr& doc, const char* path)
{
    const INodePtr node = doc->selectSingleNode(path);
    Require(static_cast<bool>(node));
    return Decoded(node);
}

IDocumentPtr LoadDocument(const std::string& strPath)
{
    // Refused when no document can be made or LoadXMLFromFile answers anything but 1.
    IDocumentPtr doc(createDocument());
    Require(doc && CPhoneBook::LoadXMLFromFile(strPath, doc) == 1);
    return doc;
}

// A translation of the unit tid in language, or nothing.
void Translate(const IDocumentPtr& tmx, const std::string& strId, const std::string& strLanguage, std::string& text)
{
    // Ids and language codes are put into the path only when they cannot end its string.
    const auto plain = [](const std::string& s) { return s.find('"') == std::string::npos; };
    // The id and language go inside a double-quoted XPath literal, and a quote would end it early,
    // so such values leave the text untranslated.
    if (!plain(strId) || !plain(strLanguage))
        return;
    const IElementPtr root = tmx->getDocumentElement();
    if (!root)
        return;
    // A missing unit or segment leaves text as converter.xml gave it, but an over-long segment
    // still throws through Decoded and refuses the converter.
    const INodePtr unit = root->selectSingleNode(("body/tu[@tid=\"" + strId + "\"]").c_str());
    if (!unit)
        return;
    const INodePtr seg = unit->selectSingleNode(("tuv[@lang=\"" + strLanguage + "\"]/seg").c_str());
    if (seg)
        text = Decoded(seg);
}

// A module name is a file name beside converter.xml, never a path.
bool IsPlainFileName(const std::string& name)
{
    // Refuses empty names and any slash, backslash or "..": "conv.dll" passes, "..\x.dll" fails,
    // and so does "a..dll".
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos
        && name.find("..") == std::string::npos;
}

bool LessByName(const ConverterInfo& a, const ConverterInfo& b)
{
    // Compares byte by byte after tolower, so "abc" sorts before "ABD"; non-ASCII bytes compare as
    // they are.
    return std::lexicographical_compare(a.strDisplayName.begin(), a.strDisplayName.end(), b.strDisplayName.begin(),
                                        b.strDisplayName.end(), [](unsigned char x, unsigned char y) {
                                            return std::tolower(x) < std::tolower(y);
                                        });
}

} // namespace

std::string ConverterDirectory()
{
    // Empty when the value is missing, and ListConverters then lists nothing.
    return CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).ReadString(kProductSubkey, "ConverterDirectory", "");
}

std::string ConverterLanguage()
{
    return CRegistryHelper(HKEY_LOCAL_MACHINE, "").ReadString(CSDLocale::kOverrideKey, "", "");
}

bool ReadConverterInfo(const std::string& strDirectory, ConverterInfo& info, ConverterKind kind,
                       const std::string& strLanguage)
{
    try {
        // Reset first; on false, info may hold some fields of the refused converter, which
        // ListConverters drops.
        info = ConverterInfo{};
        // strDirectory must end with a separator, since file names are appended to it directly.
        Require(strDirectory.size() <= kMaxConverterText);
        info.strDirectory = strDirectory;
        const IDocumentPtr xml = LoadDocument(strDirectory + "converter.xml");
        // Only the exact text "1.1" is accepted.
        Require(ReadNode(xml, kVersion) == "1.1");
        const std::string module = ReadNode(xml, kModuleName);
        Require(IsPlainFileName(module));
        info.strModulePath = strDirectory + module;
        Require(info.strModulePath.size() <= kMaxConverterText);
        info.strExtension = ReadNode(xml, kExtension);
        info.strDescription = ReadNode(xml, kDescription);
        const std::string descriptionId = ReadNode(xml, kDescriptionId);
        info.strDisplayName = ReadNode(xml, kName);
        const std::string nameId = ReadNode(xml, kNameId);
        // Both function names are required, though only the one for this kind is checked and
        // stored.
        const std::string importName = ReadNode(xml, kImportName);
        const std::string exportName = ReadNode(xml, kExportName);

        // converter.tmx must load even when no translation in it is used.
        const IDocumentPtr tmx = LoadDocument(strDirectory + "converter.tmx");
        Translate(tmx, nameId, strLanguage, info.strDisplayName);
        Translate(tmx, descriptionId, strLanguage, info.strDescription);

        const std::string& function = kind == ConverterKind::Import ? importName : exportName;
        const auto module_ = platform::Library::loadPath(info.strModulePath);
        // The module is loaded here only to prove the symbol exists; ConvertProc loads it again
        // for the run.
        Require(module_ && module_->symbol(function.c_str()) != nullptr);
        (kind == ConverterKind::Import ? info.strImportFunction : info.strExportFunction) = function;
        return true;
    } catch (...) {
        return false;
    }
}

std::vector<ConverterInfo> ListConverters(const std::string& strDirectory, ConverterKind kind,
                                          const std::string& strLanguage)
{
    std::vector<ConverterInfo> converters;
    if (strDirectory.empty())
        return converters;
    std::error_code error;
    // The error_code form throws nothing; a directory that cannot be opened yields an empty list.
    std::filesystem::directory_iterator entries(platform::nativePath(strDirectory), error);
    // An error while advancing ends the loop, and the converters found so far are kept.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        // Plain files, and entries whose type cannot be read, are skipped.
        if (!entries->is_directory(error))
            continue;
        ConverterInfo info;
        // The trailing "/" meets ReadConverterInfo's need for a separator.
        const std::string folder = platform::joinPath(strDirectory, entries->path().filename().string()) + "/";
        if (ReadConverterInfo(folder, info, kind, strLanguage))
            converters.push_back(std::move(info));
    }
    // stable_sort keeps directory order among names that compare equal.
    std::stable_sort(converters.begin(), converters.end(), LessByName);
    return converters;
}

// guard may be null, and then a run's own result decides success.
CDConverterLogic::CDConverterLogic(ConverterKind kind, std::string strBookPath,
                                   platform::com::Ptr<IBookmanagerTool> book, IPrompter& prompter,
                                   IProgressRunner& progress, IConversionGuard* guard)
    : m_Kind(kind), m_strBookPath(std::move(strBookPath)), m_pBook(std::move(book)), m_Prompter(prompter),
      m_Progress(progress), m_pGuard(guard)
{
}

std::string CDConverterLogic::ControlText(int nControl) const
{
    // Texts are looked up by dialog id and control number; control 0 is the caption.
    return LoadResourceString(ControlTextId(static_cast<uint32_t>(DialogId()), static_cast<uint32_t>(nControl)));
}

std::string CDConverterLogic::Caption() const { return ControlText(0); }

std::string CDConverterLogic::Text() const
{
    // With no converter, the dialog text says so instead of the usual prompt.
    return m_Converters.empty() ? LoadResourceString(IDS_NO_CONVERTER) : ControlText(IDC_CONVERTER_TEXT);
}

std::string CDConverterLogic::ActionText() const { return ControlText(ActionId()); }

std::string CDConverterLogic::CloseText() const { return ControlText(IDC_CONVERTER_CLOSE); }

void CDConverterLogic::Init() { Init(ConverterDirectory(), ConverterLanguage()); }

void CDConverterLogic::Init(const std::string& strDirectory, const std::string& strLanguage)
{
    // The outcome flags restart with each listing.
    m_Converters = ListConverters(strDirectory, m_Kind, strLanguage);
    m_bSucceeded = false;
    m_bFailed = false;
}

void CDConverterLogic::Convert(int nIndex)
{
    // An index outside the list does nothing.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_Converters.size())
        return;
    const ConverterInfo info = m_Converters[static_cast<size_t>(nIndex)];
    const std::string pattern = "*." + info.strExtension;
    FileQuestion question;
    // With extension "csv" and description "Comma text", the filter is "Comma text
    // (*.csv)|*.csv||".
    question.strFilter = info.strDescription + " (" + pattern + ")|" + pattern + "||";
    question.strDefaultExtension = info.strExtension;
    const bool bImport = m_Kind == ConverterKind::Import;
    // An import must read an existing file; an export asks before overwriting one.
    question.bMustExist = bImport;
    question.bConfirmOverwrite = !bImport;
    const std::optional<std::string> chosen =
        bImport ? m_Prompter.GetOpenFileName(question) : m_Prompter.GetSaveFileName(question);
    // A cancelled file dialog leaves both flags as they were.
    if (!chosen)
        return;
    // Stored before the run, because ConvertProc takes its source or destination from here.
    m_strChosenPath = *chosen;
    // When BeforeRun refuses, nothing runs, no flag changes and no message is shown here.
    if (m_pGuard && !m_pGuard->BeforeRun())
        return;
    const std::string caption = LoadResourceString(bImport ? IDS_IMPORTING : IDS_EXPORTING);
    // The worker always answers 0, and a failed conversion is reported through sink.Fail, so any
    // code other than 0 counts as failure.
    const int code = m_Progress.Run(caption, [&](IProgressSink& sink) {
        ConvertProc(info, sink);
        return 0;
    });
    // With a guard, AfterRun gets the run's result and its answer decides.
    const bool succeeded = m_pGuard ? m_pGuard->AfterRun(code == 0) : code == 0;
    if (!succeeded) {
        // Both flags can end up true after several runs in one dialog.
        m_bFailed = true;
        m_Prompter.MessageBox(LoadResourceString(IDS_CONVERTING_ERROR), caption, MB_OK | MB_ICONEXCLAMATION);
    } else {
        m_bSucceeded = true;
    }
}

bool CDConverterLogic::ConvertProc(const ConverterInfo& info, IProgressSink& sink) const
{
    const bool bImport = m_Kind == ConverterKind::Import;
    // An import reads the chosen file into the book; an export writes the book to the chosen file.
    const std::string& function = bImport ? info.strImportFunction : info.strExportFunction;
    bool ok = false;
    try {
        const auto module = platform::Library::loadPath(info.strModulePath);
        const auto call = module ? module->function<QeltaConverterFunction>(function.c_str()) : nullptr;
        // A missing module, a missing function or no phone book object leaves ok false.
        if (call && m_pBook) {
            const std::string& source = bImport ? m_strChosenPath : m_strBookPath;
            const std::string& destination = bImport ? m_strBookPath : m_strChosenPath;
            // Only a return of 1 from the converter function counts as success.
            ok = call(source.c_str(), destination.c_str(), m_pBook.get(), sink.DisplayHandle(),
                      info.strDirectory.c_str()) == 1;
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // A failure is reported through the sink and skips the pause.
        sink.Fail(kWorkerFailure);
        return false;
    }
    sink.Progress(100);
    // The pause after full progress keeps the finished display up before it closes.
    std::this_thread::sleep_for(m_Pause);
    return true;
}
