// What the monitor uses of the sending log: an entry found by its cookie and its status changed, and
// a post to the monitor's endpoint whenever the log changes.
#pragma once

#include "platform/com.h"

#include <cstdint>
#include <memory>
#include <string>

/// The sending log as the monitor sees it. Both calls answer S_OK when the log did the work.
class IResultLog {
public:
    virtual ~IResultLog() = default;
    virtual HRESULT FindLogID(const std::string& strCookie, int32_t* pLogID) = 0;
    virtual HRESULT ChangeLogStatus(int32_t lLogID, int32_t lNewStatus) = 0;
    /// Has message posted to the endpoint nWindow whenever an entry is written or removed or its
    /// status changes (until Unregister).
    virtual HRESULT RegisterForChanges(uint32_t /*nWindow*/, uint32_t /*nMessage*/) { return E_NOTIMPL; }
    virtual HRESULT Unregister(uint32_t /*nWindow*/) { return E_NOTIMPL; }
};

/// The sending log component, created by its program identifier on the calling thread (which must
/// have initialised the component layer); null when it cannot be created.
std::unique_ptr<IResultLog> CreateSendingLog();
