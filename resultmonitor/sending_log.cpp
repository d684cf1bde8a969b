/*
 * Adapts the sending log component to IResultLog. CreateSendingLog creates the component by its
 * program identifier and wraps it. Each wrapper call converts its arguments to the component's
 * types, forwards them, and returns the component's HRESULT unchanged.
 */
#include "resultmonitor/sending_log.h"

#include "platform/bstr.h"
#include "sendlog/IQeltaLogTool.h"
#include "sendlog/event_list.h"

namespace {

class CLogToolResultLog : public IResultLog {
public:
    explicit CLogToolResultLog(platform::com::Ptr<IQeltaLogTool> pTool) : m_pTool(std::move(pTool)) {}

    HRESULT FindLogID(const std::string& strCookie, int32_t* pLogID) override
    {
        // The component takes the cookie as a BSTR, so the std::string is converted before the
        // call.
        const platform::com::Bstr cookie(strCookie);
        return m_pTool->FindLogID(cookie.get(), pLogID);
    }

    HRESULT ChangeLogStatus(int32_t lLogID, int32_t lNewStatus) override
    {
        return m_pTool->ChangeLogStatus(lLogID, lNewStatus);
    }

    HRESULT RegisterForChanges(uint32_t nWindow, uint32_t nMessage) override
    {
        // One registration covers three events: an entry written, an entry removed and a status
        // changed. The window and message ids are cast to the signed 32-bit values the component
        // takes.
        return m_pTool->RegisterRegacyCallback(static_cast<int32_t>(nWindow), static_cast<int32_t>(nMessage),
                                               static_cast<int32_t>(sendlog::kEventEntryWritten | sendlog::kEventEntryRemoved
                                                                    | sendlog::kEventStatusChanged));
    }

    HRESULT Unregister(uint32_t nWindow) override
    {
        return m_pTool->UnRegisterRegacyCallback(static_cast<int32_t>(nWindow));
    }

private:
    platform::com::Ptr<IQeltaLogTool> m_pTool;
};

} // namespace

std::unique_ptr<IResultLog> CreateSendingLog()
{
    platform::com::Ptr<IQeltaLogTool> pTool;
    const HRESULT hr = platform::com::createInstance(
        kQeltaLogToolProgId, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER, pTool);
    // A failed creation and a success that yields no object both give null; the monitor then runs
    // without a log.
    if (FAILED(hr) || !pTool)
        return nullptr;
    return std::make_unique<CLogToolResultLog>(std::move(pTool));
}
