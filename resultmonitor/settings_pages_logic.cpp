/*
 * Holds the state of the two settings pages between reading and writing the monitor settings.
 * OnInitDialog reads the stored values. The click and slider handlers change only the held copy
 * and set the changed flag. OnApply writes all four values back and clears that flag. The widgets
 * ask this logic for the checked radio button, the corner icons, the slider position and the check
 * states.
 */
#include "resultmonitor/settings_pages_logic.h"

#include <algorithm>

namespace {

// The corner pictures: plain, and when the corner is selected.
struct CornerIcons {
    uint32_t nPlain;
    uint32_t nSelected;
};
// Indexed by corner 0 to 3 (top left, top right, bottom left, bottom right), matching the position
// values.
constexpr CornerIcons kCornerIcons[] = {{137, 142}, {138, 144}, {139, 141}, {140, 143}};

} // namespace

void CViewSettingPageLogic::OnInitDialog()
{
    // Stored values pass through PlacedViewPosition and PlacedDisplayTime before being held.
    m_nPosition = PlacedViewPosition(m_settings.ReadDword(kSettingViewPosition, kViewBottomRight));
    m_bAnimation = m_settings.ReadDword(kSettingEnableAnimation, 1) != 0;
    m_dwDisplayTime = PlacedDisplayTime(m_settings.ReadDword(kSettingDisplayTime, 5000));
    m_bSound = m_settings.ReadDword(kSettingSound, 1) != 0;
    m_bChanged = false;
    m_bInitialized = true;
}

uint32_t CViewSettingPageLogic::PictureIcon(int nControlId) const
{
    // Picture ids 1005 to 1008 map to corners 0 to 3. For example, 1007 is corner 2 and shows 141
    // when bottom left is selected, else 139. Any other id gets 0.
    const int nCorner = nControlId - IDC_PICTURE_TOP_LEFT;
    if (nCorner < 0 || nCorner > 3)
        return 0;
    return nCorner == m_nPosition ? kCornerIcons[nCorner].nSelected : kCornerIcons[nCorner].nPlain;
}

int CViewSettingPageLogic::SliderPosition() const
{
    // Example: 2500 ms gives 25 tenths; a held 999 would give 9, clamped up to 10.
    const uint32_t nTenths = m_dwDisplayTime / kDisplayTimeSliderUnitMs;
    return static_cast<int>(std::clamp<uint32_t>(nTenths, kDisplayTimeSliderMin, kDisplayTimeSliderMax));
}

void CViewSettingPageLogic::OnPositionClicked(int nControlId)
{
    // Ids outside 1000 to 1003 are ignored and leave the changed flag unset.
    if (nControlId < IDC_POSITION_TOP_LEFT || nControlId > IDC_POSITION_BOTTOM_RIGHT)
        return;
    m_nPosition = nControlId - IDC_POSITION_TOP_LEFT;
    m_bChanged = true;
}

void CViewSettingPageLogic::OnAnimationClicked(bool bChecked)
{
    m_bAnimation = bChecked;
    m_bChanged = true;
}

void CViewSettingPageLogic::OnSoundClicked(bool bChecked)
{
    m_bSound = bChecked;
    m_bChanged = true;
}

void CViewSettingPageLogic::OnSliderMoved(int nSliderPosition)
{
    // Out-of-range positions are clamped first, so 5 gives 1000 ms and 150 gives 10000 ms.
    const int nPlaced = std::clamp(nSliderPosition, kDisplayTimeSliderMin, kDisplayTimeSliderMax);
    m_dwDisplayTime = static_cast<uint32_t>(nPlaced) * kDisplayTimeSliderUnitMs;
    m_bChanged = true;
}

void CViewSettingPageLogic::OnApply()
{
    // All four values are written whether or not each one changed.
    m_settings.WriteDword(kSettingViewPosition, static_cast<uint32_t>(m_nPosition));
    m_settings.WriteDword(kSettingEnableAnimation, m_bAnimation ? 1 : 0);
    m_settings.WriteDword(kSettingDisplayTime, m_dwDisplayTime);
    m_settings.WriteDword(kSettingSound, m_bSound ? 1 : 0);
    m_bChanged = false;
}

void CMessageTypePageLogic::OnInitDialog()
{
    m_bSuccess = m_settings.ReadDword(kSettingSuccessResult, kMessageTypeDefault) != 0;
    m_bNoReservationAlert = m_settings.ReadDword(kSettingNoAlertReservation, kMessageTypeDefault) != 0;
    m_bError = m_settings.ReadDword(kSettingErrorResult, kMessageTypeDefault) != 0;
    m_bCancel = m_settings.ReadDword(kSettingCancelResult, kMessageTypeDefault) != 0;
    m_bChanged = false;
    m_bInitialized = true;
}

// Returns a pointer to member, so one switch serves both IsChecked and OnCheckClicked for the four
// boxes.
bool CMessageTypePageLogic::* CMessageTypePageLogic::Box(int nControlId)
{
    switch (nControlId) {
    case IDC_SHOW_SUCCESS: return &CMessageTypePageLogic::m_bSuccess;
    case IDC_SHOW_ERROR: return &CMessageTypePageLogic::m_bError;
    case IDC_SHOW_CANCEL: return &CMessageTypePageLogic::m_bCancel;
    case IDC_NO_RESERVATION_ALERT: return &CMessageTypePageLogic::m_bNoReservationAlert;
    default: return nullptr;
    }
}

bool CMessageTypePageLogic::IsChecked(int nControlId) const
{
    const auto box = Box(nControlId);
    // A control that is not one of the four boxes reads as unchecked, without dereferencing the
    // null member pointer.
    return box && this->*box;
}

void CMessageTypePageLogic::OnCheckClicked(int nControlId, bool bChecked)
{
    // A click on any other control changes nothing and does not mark the page changed.
    if (const auto box = Box(nControlId)) {
        this->*box = bChecked;
        m_bChanged = true;
    }
}

void CMessageTypePageLogic::OnApply()
{
    m_settings.WriteDword(kSettingSuccessResult, m_bSuccess ? 1 : 0);
    m_settings.WriteDword(kSettingNoAlertReservation, m_bNoReservationAlert ? 1 : 0);
    m_settings.WriteDword(kSettingErrorResult, m_bError ? 1 : 0);
    m_settings.WriteDword(kSettingCancelResult, m_bCancel ? 1 : 0);
    m_bChanged = false;
}
