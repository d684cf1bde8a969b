/*
 * Turns a 16-bit job result code into a kind and a first line of text, builds the full pop-up
 * message and the log cookie from a notice, and holds one fixed row of traits per kind. The low
 * byte is the result and the high byte the phase. GetResultText gives a whole text for the
 * finished and reserved kinds. For every other kind it joins a phase prefix to the result's own
 * string, both loaded by string id.
 */
#include "resultmonitor/result_texts.h"

#include "common/resource_locale.h"
#include "resultmonitor/job_result_notice.h"
#include "resultmonitor/monitor_settings.h"

EResultKind GetResultKind(uint16_t wResultCode)
{
    // Example: 0x1149 splits into result byte 0x49 and phase 0x11, a failure read as the transmit
    // prefix plus the text of id 20069 + 73 = 20142.
    const uint8_t byResult = wResultCode & 0xFF;
    const uint8_t byPhase = wResultCode >> 8;
    if (byResult == 0x30)
        return byPhase == 0x10 ? kResultReserved : kResultFinished;
    if (byResult == 0x22)
        return kResultCancelled;
    return kResultFailed;
}

uint32_t ResultStringId(uint8_t byResult)
{
    // Bytes 0 to 31 all share the one text at IDS_RESULT_FIRST, so 0x00 and 0x1F read alike.
    if (byResult <= 31)
        return IDS_RESULT_FIRST;
    // Bytes 32 to 90 map one to one onto ids 20101 to 20159; byte 33, for example, gives 20102.
    if (byResult <= 90)
        return 20069u + byResult;
    if (byResult == 0xC8)
        return IDS_PARTLY_SUCCEED;
    // Any other byte, 91 to 199 or 201 to 255, gives id 0, and the shown text is then the phase
    // prefix alone, as the tests expect for 0x5B.
    return 0;
}

uint32_t PhasePrefixId(uint8_t byPhase)
{
    // Every phase other than 0x10 and 0x11, including 0x00 and 0xFF, takes the general result
    // prefix.
    switch (byPhase) {
    case 0x10: return IDS_PREFIX_RESERVATION;
    case 0x11: return IDS_PREFIX_TRANSMIT;
    default: return IDS_PREFIX_RESULT;
    }
}

std::string GetResultText(uint16_t wResultCode)
{
    switch (GetResultKind(wResultCode)) {
    case kResultFinished: return LoadResourceString(IDS_JOB_FINISHED);
    case kResultReserved: return LoadResourceString(IDS_JOB_RESERVED);
    default: break;
    }
    // Only the failed and cancelled kinds reach here; the cancel byte 0x22 (34) also falls in the
    // 32-90 range of ResultStringId.
    return LoadResourceString(PhasePrefixId(wResultCode >> 8)) + LoadResourceString(ResultStringId(wResultCode & 0xFF));
}

std::string BuildResultMessage(const CJobResultNotice& notice)
{
    return GetResultText(notice.GetResultCode()) + "\n\n" + "Printer:    \t" + notice.GetPrinterName() + "\n" +
           "Job Name:   \t" + notice.GetJobName() + "\n" + "FAX Number: \t" + notice.GetFaxNumber();
}

std::string BuildLogCookie(const CJobResultNotice& notice)
{
    return notice.GetJobName() + "-" + notice.GetJobTime();
}

const CResultKindTraits& GetResultKindTraits(EResultKind eKind)
{
    // Rows are indexed by the EResultKind value, so they must stay in enum order: finished,
    // reserved, failed, cancelled. The reserved row alone is shown when its setting is 0. Failed
    // and cancelled alone are must-see.
    static const CResultKindTraits kTraits[] = {
        {kSettingSuccessResult, kMessageTypeDefault, false, IDI_RESULT_FINISHED, IDW_FINISHED, 2, false},
        {kSettingNoAlertReservation, kMessageTypeDefault, true, IDI_RESULT_RESERVED, IDW_RESERVED, 1, false},
        {kSettingErrorResult, kMessageTypeDefault, false, IDI_RESULT_FAILED, IDW_FAILED, 4, true},
        {kSettingCancelResult, kMessageTypeDefault, false, IDI_RESULT_CANCELLED, IDW_CANCELLED, 3, true},
    };
    // Masking with 3 keeps any kind value inside the four-row table.
    return kTraits[static_cast<int>(eKind) & 3];
}
