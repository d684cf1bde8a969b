#include "sendwizard/cover_page_logic.h"

#include "common/data_folders.h"
#include "common/program_start.h"
#include "common/prompter.h"
#include "common/registry_helper.h"
#include "platform/bstr.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "sendwizard/page_view.h"
#include "sendwizard/wizard_strings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>

using platform::com::Bstr;

namespace {

constexpr const char* kCoverFolderValue = "CvrFile";
constexpr const char* kCoverEditorValue = "CvrEditor";

std::string WithSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// A folder that takes new files: held, this user's, and a file can be made in it.
bool TakesFiles(const platform::HeldFolder& folder)
{
    if (!folder.isOwn())
        return false;
    const auto probe = folder.createTempFile("cvr", ".probe");
    return probe && folder.removeRegularFile(*probe);
}

// Holds the folder at path with the links on its way resolved first (the path is the user's
// choice); invalid when it cannot.
platform::HeldFolder HoldResolved(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return platform::HeldFolder::open(error ? std::string() : real.string());
}

// Where the pictures of covers in a folder are kept, held open from the check to the last use so
// that nobody can swap it for a link or a folder of theirs meanwhile, and its path.
struct PreviewFolder {
    platform::HeldFolder held;
    std::string path;
};

std::optional<PreviewFolder> PreviewFolderOf(const std::string& coverFolder)
{
    // The folder inside is used only when it is the user's own and no link: in a folder others may
    // write, another user could have put a folder of theirs, or a link to one, in its place. The
    // cover folder itself is the user's choice, links and all.
    const std::string inside = CoverWorkFolderOf(coverFolder);
    if (!inside.empty()) {
        platform::createFolder(inside); // nothing is made when the name is taken
        platform::HeldFolder held = HoldResolved(coverFolder).child(platform::fileNameOf(inside));
        if (TakesFiles(held))
            return PreviewFolder{std::move(held), inside};
    }
    // A shared cover folder that is read-only or holds another's "TMP": the pictures go to the
    // user's own folder, one subfolder per cover folder so that covers of the same name in two
    // folders never share a picture.
    std::string folder = coverFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    char local[kMaxPathBytes] = {};
    if (LoadShellFolderPath(local, sizeof local, CSIDL_LOCAL_APPDATA) != 1)
        return std::nullopt;
    const std::string own = std::string(local) + "/qelta/cvrfileTMP/" + std::to_string(std::hash<std::string>{}(folder));
    if (!platform::createDirectories(own))
        return std::nullopt;
    platform::HeldFolder held = HoldResolved(own);
    if (!TakesFiles(held))
        return std::nullopt;
    return PreviewFolder{std::move(held), own};
}

// Renders a cover at 400 dpi into a new file in folder and puts it in place of name there, so a
// reader never sees half a picture. False when the service is missing or fails.
bool RenderCover(const std::string& coverPath, const platform::HeldFolder& folder, const std::string& name)
{
    const auto temporary = folder.createTempFile("cvr", ".TIF");
    if (!temporary)
        return false;
    platform::com::initializeThread();
    bool rendered = false;
    {
        platform::com::Ptr<IQeltaCoverSheetTool> cover;
        if (SUCCEEDED(platform::com::createInstance(CLSID_QeltaCoverSheetTool, CLSCTX_INPROC_SERVER, cover)) && cover) {
            const platform::LocalTime now = platform::localTime();
            // The service writes by path: one that reaches the held folder whatever its own path becomes.
            const Bstr name(WizardString(IDS_NAME)), number(WizardString(IDS_FAX_NUMBER)), memo(""),
                date(platform::formatLocalDate(now)), time(platform::formatLocalTime(now)), path(coverPath),
                image(folder.pathOf(*temporary));
            rendered = cover->CreateCoverSheetImageWithData(name.get(), number.get(), memo.get(), date.get(),
                                                            time.get(), 99, path.get(), kCoverPreviewDpi,
                                                            kCoverPreviewDpi, image.get())
                       == S_OK;
        }
    }
    if (rendered && folder.rename(*temporary, name))
        return true;
    folder.removeRegularFile(*temporary);
    return false;
}

} // namespace

std::string CoverPreviewImage(const std::string& strCoverPath)
{
    const platform::FileStamp cover = platform::fileStamp(strCoverPath);
    if (!cover.exists)
        return {};
    const std::optional<PreviewFolder> folder = PreviewFolderOf(platform::parentPath(strCoverPath));
    if (!folder)
        return {};
    const std::string name = platform::fileNameOf(strCoverPath) + ".TIF";
    const std::string image = folder->path + "/" + name;
    const platform::FileStamp picture = platform::fileStamp(folder->held.pathOf(name));
    if (picture.exists && picture.modifiedNs >= cover.modifiedNs)
        return image;
    return RenderCover(strCoverPath, folder->held, name) ? image : std::string();
}

CPPSelectCoverLogic::CPPSelectCoverLogic(CPSMainuiLogic& sheet, IPrompter& prompter)
    : m_Sheet(sheet), m_Prompter(prompter)
{
}

void CPPSelectCoverLogic::OnInitDialog()
{
    m_Sheet.SetRelistFlag(true);
    SetAttach(m_bAttach);
    m_bChanged = true;
}

void CPPSelectCoverLogic::OnSetActive()
{
    const std::string folder = GetCoverFolder();
    if (folder == m_strFolder && !m_Sheet.GetRelistFlag())
        return;
    const std::string previous = m_nSelection >= 0 ? m_Files[static_cast<size_t>(m_nSelection)] : std::string();
    m_strFolder = folder;
    List();
    SelectByPrefix(previous);
}

bool CPPSelectCoverLogic::OnWizardNext()
{
    // Attaching needs a cover: without one the job would fail only when it is sent.
    if (m_bAttach && m_strCoverPath.empty()) {
        m_Prompter.MessageBox(WizardString(IDS_NO_COVER_SELECTED), WizardString(IDS_CAPTION), MB_ICONEXCLAMATION);
        return false;
    }
    if (m_bChanged) {
        m_bChanged = false;
        m_Sheet.m_bChanged = 1;
    }
    return true;
}

void CPPSelectCoverLogic::SetAttach(bool bAttach)
{
    m_bAttach = bAttach;
    m_Sheet.m_bAttachCover = bAttach ? 1 : 0;
    RefreshPreview();
    m_bChanged = true;
}

void CPPSelectCoverLogic::Select(int nIndex)
{
    if (nIndex >= 0 && nIndex < static_cast<int>(m_Files.size()))
        m_nSelection = nIndex;
    RefreshPreview();
    m_bChanged = true;
}

void CPPSelectCoverLogic::CreateNew()
{
    StartEditor({});
    m_bChanged = true;
}

void CPPSelectCoverLogic::Edit()
{
    m_bChanged = true;
    if (m_nSelection < 0) {
        m_Prompter.MessageBox(WizardString(IDS_NO_COVER_SELECTED), WizardString(IDS_CAPTION), MB_ICONEXCLAMATION);
        return;
    }
    StartEditor(m_strFolder + m_Files[static_cast<size_t>(m_nSelection)]);
}

void CPPSelectCoverLogic::StartEditor(const std::string& strCoverPath)
{
    // The editor runs on its own; the platform reaps it when it ends.
    StartSettingProgram(kCoverEditorValue, strCoverPath.empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{strCoverPath});
}

void CPPSelectCoverLogic::FolderChange()
{
    m_bChanged = true;
    const auto chosen = m_Prompter.BrowseForFolder(WizardString(IDS_SELECT_COVER_FOLDER), m_strFolder);
    if (!chosen || chosen->empty())
        return;
    const std::string folder = WithSlash(*chosen);
    CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteString(kProductSubkey, kCoverFolderValue, folder);
    m_strFolder = folder;
    List();
    SelectByPrefix({});
    RefreshPreview();
}

void CPPSelectCoverLogic::SetZoomPosition(int nPosition)
{
    m_dZoom = ZoomOfSliderPosition(nPosition);
    m_nDisplayMode = kDisplayZoomFactor;
    m_bChanged = true;
}

void CPPSelectCoverLogic::SetShownZoom(double dZoom)
{
    if (m_nDisplayMode != kDisplayZoomFactor && dZoom > 0)
        m_dZoom = dZoom;
}

int CPPSelectCoverLogic::GetZoomPosition() const { return SliderPositionOfZoom(m_dZoom); }

std::string CPPSelectCoverLogic::GetZoomText() const
{
    return FormatPageText(WizardString(IDS_ZOOM_PERCENT), GetZoomPosition(), 0);
}

void CPPSelectCoverLogic::SetDescription(std::string strText)
{
    m_strDescription = std::move(strText);
    m_Sheet.m_strCoverMemo = m_strDescription;
    m_bChanged = true;
}

void CPPSelectCoverLogic::OnCoverSheetSaved(uint32_t wParam)
{
    if (wParam < 1 || wParam > 3)
        return;
    const std::string remembered =
        wParam != 3 && m_nSelection >= 0 ? m_Files[static_cast<size_t>(m_nSelection)] : std::string();
    List();
    SelectByPrefix(remembered);
    RefreshPreview();
    m_bChanged = true;
}

void CPPSelectCoverLogic::List()
{
    m_Files = m_strFolder.empty() ? std::vector<std::string>{} : platform::listFiles(m_strFolder, "*.TQC");
    m_nSelection = -1;
    m_Sheet.SetRelistFlag(false);
}

void CPPSelectCoverLogic::SelectByPrefix(const std::string& strPrefix)
{
    if (m_Files.empty())
        return; // the cover path stays as it was
    m_nSelection = 0;
    if (!strPrefix.empty()) {
        const auto found = std::find_if(m_Files.begin(), m_Files.end(),
                                        [&](const std::string& name) { return name.starts_with(strPrefix); });
        if (found != m_Files.end())
            m_nSelection = static_cast<int>(found - m_Files.begin());
    }
    if (m_bAttach) {
        m_strCoverPath = m_strFolder + m_Files[static_cast<size_t>(m_nSelection)];
        m_Sheet.m_strCoverPath = m_strCoverPath;
    }
}

void CPPSelectCoverLogic::RefreshPreview()
{
    m_strPreviewImage.clear();
    // A new picture is first shown whole; the slider then zooms into it.
    m_dZoom = kCoverPreviewZoom;
    m_nDisplayMode = kDisplayWholePage;
    if (!m_bAttach) {
        m_strCoverPath.clear();
        m_Sheet.m_strCoverPath.clear();
        return;
    }
    if (m_nSelection < 0) {
        if (m_Files.empty())
            return;
        m_nSelection = 0;
    }
    m_strCoverPath = m_strFolder + m_Files[static_cast<size_t>(m_nSelection)];
    m_Sheet.m_strCoverPath = m_strCoverPath;
    m_strPreviewImage = CoverPreviewImage(m_strCoverPath);
}
