/*
 * Reads and writes the monitor's number settings and the published listener values in the current
 * user's registry, each call opening its own helper on the product key. Stored view settings are
 * turned into usable ones by placing out-of-range values.
 */
#include "resultmonitor/monitor_settings.h"

#include "common/registry_helper.h"

#include <algorithm>
#include <string>

uint32_t CRegistryMonitorSettings::ReadDword(std::string_view valueName, uint32_t dwDefault) const
{
    return CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).ReadDword(kProductSubkey, valueName, dwDefault);
}

int CRegistryMonitorSettings::WriteDword(std::string_view valueName, uint32_t dwValue)
{
    return CRegistryHelper(HKEY_CURRENT_USER, kProductKeyPrefix).WriteDword(kProductSubkey, valueName, dwValue);
}

int PlacedViewPosition(int64_t nPosition)
{
    return nPosition >= kViewTopLeft && nPosition <= kViewBottomRight ? static_cast<int>(nPosition) : kViewBottomRight;
}

uint32_t PlacedDisplayTime(uint32_t dwDisplayTime)
{
    return std::clamp(dwDisplayTime, kDisplayTimeMinMs, kDisplayTimeMaxMs);
}

CViewSettings ReadViewSettings(const IMonitorSettings& settings)
{
    CViewSettings view;
    // Stored as a DWORD: a negative number written by hand reads as a large one, placed as 3 too.
    view.nPosition = PlacedViewPosition(settings.ReadDword(kSettingViewPosition, kViewBottomRight));
    // Any nonzero stored value turns animation on as 1.
    view.bEnableAnimation = settings.ReadDword(kSettingEnableAnimation, 1) != 0 ? 1 : 0;
    // Example: a stored 500 becomes 1000, and 60000 becomes 10000.
    view.dwDisplayTime = PlacedDisplayTime(settings.ReadDword(kSettingDisplayTime, 5000));
    return view;
}

bool PublishListenerValues(const std::string& strAddress, int nPort)
{
    const CRegistryHelper rtn(HKEY_CURRENT_USER, kProductKeyPrefix);
    // The && chain stops at the first failed write, so FAXRunning is written only after port and
    // address both were.
    return rtn.WriteString(kRtnSubkey, kRtnServerPort, std::to_string(nPort)) == 1
        && rtn.WriteString(kRtnSubkey, kRtnAddress, strAddress) == 1 && rtn.WriteDword(kRtnSubkey, kRtnRunning, 1) == 1;
}

bool ClearListenerValues()
{
    const CRegistryHelper rtn(HKEY_CURRENT_USER, kProductKeyPrefix);
    const bool bPort = rtn.WriteString(kRtnSubkey, kRtnServerPort, "") == 1;
    const bool bAddress = rtn.WriteString(kRtnSubkey, kRtnAddress, "") == 1;
    // Both string writes already ran above, so all three values are tried even when one of them
    // fails.
    return rtn.WriteDword(kRtnSubkey, kRtnRunning, 0) == 1 && bPort && bAddress;
}
