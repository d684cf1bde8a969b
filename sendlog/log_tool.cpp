// The sending log's component: one store behind IQeltaLogTool, and the launches of the log
// browser and the viewer.
#include "common/program_start.h"
#include "common/registry_helper.h"
#include "platform/bstr.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/ole_date.h"
#include "platform/process.h"
#include "platform/text.h"
#include "sendlog/IQeltaLogTool.h"
#include "sendlog/event_list.h"
#include "sendlog/log_store.h"


using platform::com::ansiFromBstr;
using platform::com::bstrFromAnsi;

namespace {

// Turns a store call's nonzero flag into S_OK and zero into S_FALSE, without setting any error
// information; the remove and unregister calls use it.
HRESULT result(int ok) { return ok ? S_OK : S_FALSE; }

// A write to the log folder that failed: the reason, with the folder and the system's text for the
// call that failed, becomes the caller's error information; so does a log whose lock another
// program held for all the time the store waits, and what the store did beside (a damaged index
// it put aside).
HRESULT writeFailed(const std::string& what, const CLogResult& failed)
{
    // The folder is looked up again here, so the message names the folder as it is set now; an
    // empty answer is written as "(none is set)".
    const std::string folder = CQeltaLog::LogDirectory();
    const std::string where = folder.empty() ? std::string("(none is set)") : platform::quotedName(folder);
    // A busy result gives the lock wait as its reason; any other failure gives the caller's text,
    // the quoted folder and the system's text for the error held in the result.
    std::string reason = failed.IsBusy()
        ? "the sending log is busy: another program has held the lock of the log folder " + where + " for "
            + std::to_string(sendlog::kLogLockPatience.count()) + " seconds"
        : platform::withSystemError(what + " in the log folder " + where, failed.Error());
    // A note such as a damaged index that was put aside is appended in parentheses, so the caller
    // sees it even though the change itself failed.
    if (!failed.Note().empty())
        reason += " (" + failed.Note() + ")";
    platform::com::setErrorInfo(reason);
    // S_FALSE is a success code to COM, so FAILED() does not catch it: callers must compare with
    // S_OK and then read the error information set just above.
    return S_FALSE;
}

// A change's answer: S_OK, or S_FALSE with why as the caller's error information.
HRESULT changed(const CLogResult& result, const std::string& what)
{
    // A CLogResult tests true on success; only a failed result builds a message, so a success
    // costs no folder lookup.
    return result ? S_OK : writeFailed(what, result);
}

// Every method of this class runs its body as a lambda passed to guardedCall. All calls on one COM
// object share the single store held in m_log.
class CQeltaLogTool : public platform::com::Object<IQeltaLogTool> {
public:
    HRESULT LaunchLogBrowser(int32_t) override
    {
        return guardedCall([&]() -> HRESULT {
            // The browser's name is read from the machine-wide product key; an empty or missing
            // value falls back to "QeltaLog.exe", which SettingProgramPath then resolves.
            const CRegistryHelper machine(HKEY_LOCAL_MACHINE, kProductKeyPrefix);
            std::string browser = machine.ReadString(kProductSubkey, "LogBrowser", "");
            if (browser.empty())
                browser = "QeltaLog.exe";
            // The method answers S_OK even when the browser does not start.
            platform::startDetached(SettingProgramPath(browser), {}); // the launch result is not looked at
            return S_OK;
        });
    }

    HRESULT CreateLogData(BSTR bszImageFile, BSTR bszDocumentName, DATE date, int32_t* pNewLogID) override
    {
        return guardedCall([&]() -> HRESULT {
            platform::LocalTime when;
            int32_t id = 0;
            // A null out-pointer or a DATE that does not convert to local time gives S_FALSE with
            // no error information, and the store is never called.
            if (!pNewLogID || !platform::localTimeFromDate(date, when))
                return S_FALSE;
            const CLogResult made =
                m_log.CreateLogData2(ansiFromBstr(bszImageFile), ansiFromBstr(bszDocumentName), when, id);
            // *pNewLogID is written only after the store succeeds, so a failed create leaves the
            // caller's value as it was.
            if (!made)
                return writeFailed("the sending log entry cannot be made", made);
            *pNewLogID = id;
            return S_OK;
        });
    }

    HRESULT AddLogProperty(int32_t lLogID, BSTR bszPropKeyName, BSTR bszValue) override
    {
        return guardedCall([&]() -> HRESULT {
            // The name is converted once, so the same text goes both to the store and into the
            // failure message.
            const std::string name = ansiFromBstr(bszPropKeyName);
            return changed(m_log.AddLogProperty2(lLogID, name, ansiFromBstr(bszValue)),
                           "the sending log entry's " + name + " cannot be written");
        });
    }

    HRESULT AddLogPropertyWithData(int32_t lLogID, BSTR bszPropKeyName, BSTR bszValue, BSTR bszValuePath) override
    {
        return guardedCall([&]() -> HRESULT {
            // The source path is converted once and quoted in the message, so a failed copy names
            // the file it could not copy.
            const std::string source = ansiFromBstr(bszValuePath), name = ansiFromBstr(bszPropKeyName);
            return changed(m_log.AddLogPropertyWithData2(lLogID, name, ansiFromBstr(bszValue), source),
                           "the copy of " + platform::quotedName(source) + " for the sending log entry's " + name
                               + " cannot be made");
        });
    }

    HRESULT AddLogDestination(int32_t lLogID, BSTR bszPropKeyName, BSTR bszValue) override
    {
        return guardedCall([&]() -> HRESULT {
            return changed(m_log.AddLogDestination2(lLogID, ansiFromBstr(bszPropKeyName), ansiFromBstr(bszValue)),
                           "the sending log entry's destination cannot be written");
        });
    }

    HRESULT FlushLogDestination(int32_t lLogID) override
    {
        return guardedCall([&]() -> HRESULT {
            // Flushing writes the buffered destination into the entry, so a failure here uses the
            // same text as a failed AddLogDestination.
            const CLogResult flushed = m_log.FlushLogDestination2(lLogID);
            if (flushed)
                return S_OK;
            return writeFailed("the sending log entry's destination cannot be written", flushed);
        });
    }

    HRESULT FlushLogData(int32_t lLogID) override
    {
        return guardedCall([&]() -> HRESULT {
            // The store's result is dropped, so this method always answers S_OK.
            m_log.FlushLogData2(lLogID);
            return S_OK;
        });
    }

    HRESULT GetLogData(int32_t lLogID, BSTR* pbszImagePath, BSTR* pbszDocumentName, BSTR* pbszDateString,
                       int32_t* pStatus) override
    {
        return guardedCall([&]() -> HRESULT {
            CLogData data;
            // All four out-pointers are needed; if any is null or the entry cannot be read,
            // S_FALSE comes back and none of them is written.
            if (!pbszImagePath || !pbszDocumentName || !pbszDateString || !pStatus || !m_log.GetLogData2(lLogID, data))
                return S_FALSE;
            *pbszImagePath = bstrFromAnsi(data.imagePath);
            *pbszDocumentName = bstrFromAnsi(data.documentName);
            *pbszDateString = bstrFromAnsi(data.sentDate);
            *pStatus = data.status;
            return S_OK;
        });
    }

    HRESULT GetLogID(int nIndex, int32_t* lLogID) override
    {
        return guardedCall([&]() -> HRESULT {
            // A null pointer is simply skipped. An index outside the list gives 0 (the store tests
            // check 3 of 3 entries and -1), and the answer is still S_OK.
            if (lLogID)
                *lLogID = m_log.GetLogIdAt(nIndex);
            return S_OK;
        });
    }

    HRESULT GetLogProperty(int32_t lLogID, BSTR bszPropKeyName, BSTR* pbszValue) override
    {
        return guardedCall([&]() -> HRESULT {
            std::string value;
            // A miss, or a property name the store refuses, gives S_FALSE and leaves *pbszValue
            // untouched.
            if (!pbszValue || !m_log.GetLogProperty2(lLogID, ansiFromBstr(bszPropKeyName), value))
                return S_FALSE;
            *pbszValue = bstrFromAnsi(value);
            return S_OK;
        });
    }

    HRESULT GetDestination(int32_t lLogID, int nIndex, BSTR bszPropKeyName, BSTR* pbszValue) override
    {
        return guardedCall([&]() -> HRESULT {
            std::string value;
            // Destination indexes run from 0 up to the entry's memoryBoxCount minus one, as the
            // store tests show; a negative or too-high index gives S_FALSE.
            if (!pbszValue || !m_log.GetDestination2(lLogID, nIndex, ansiFromBstr(bszPropKeyName), value))
                return S_FALSE;
            *pbszValue = bstrFromAnsi(value);
            return S_OK;
        });
    }

    HRESULT LaunchPreview(int32_t, BSTR bszDocumentName, BSTR bszPath, int32_t lReserved) override
    {
        return guardedCall([&]() -> HRESULT {
            // The viewer's command line, as separate arguments: [/Edit] /T"title" /P "path".
            if (!StartSettingProgram("Viewer", ViewerArguments(ansiFromBstr(bszDocumentName), ansiFromBstr(bszPath),
                                                               lReserved == 1)))
                return S_FALSE;
            return S_OK;
        });
    }

    HRESULT GetLogCount(int32_t* pCount) override
    {
        return guardedCall([&]() -> HRESULT {
            // The store gives -1 when there is no readable index, and that is passed on with S_OK.
            if (pCount)
                *pCount = m_log.GetLogCount2();
            return S_OK;
        });
    }

    HRESULT FindLogID(BSTR bszCookie, int32_t* pLogID) override
    {
        return guardedCall([&]() -> HRESULT {
            int32_t id = 0;
            // On a miss *pLogID stays as it was.
            if (!pLogID || !m_log.FindLogId2(ansiFromBstr(bszCookie), id))
                return S_FALSE;
            *pLogID = id;
            return S_OK;
        });
    }

    HRESULT ChangeLogStatus(int32_t lLogID, int32_t lNewStatus) override
    {
        return guardedCall([&]() -> HRESULT {
            return changed(m_log.ChangeLogStatus2(lLogID, lNewStatus), "the sending log entry's status cannot be changed");
        });
    }

    HRESULT RegisterRegacyCallback(int32_t lHwnd, int32_t lMessageID, int32_t lEventMask) override
    {
        return guardedCall([&]() -> HRESULT {
            // A registration that could not be stored (the file is damaged or cannot be written) is a
            // failure: the caller would otherwise wait for notices that never come.
            return m_log.RegisterCallback2(static_cast<uint32_t>(lHwnd), static_cast<uint32_t>(lMessageID),
                                           static_cast<uint32_t>(lEventMask))
                       ? S_OK
                       : E_FAIL;
        });
    }

    HRESULT UnRegisterRegacyCallback(int32_t lHwnd) override
    {
        return guardedCall([&]() -> HRESULT {
            return result(m_log.UnregisterCallback2(static_cast<uint32_t>(lHwnd)));
        });
    }

    HRESULT RemoveLogData(int32_t lLogID) override
    {
        return guardedCall([&]() -> HRESULT {
            // A failed remove answers S_FALSE with no error information, unlike the changes that
            // go through changed().
            return result(m_log.RemoveLogData2(lLogID));
        });
    }

private:
    CQeltaLog m_log;
};

// A single class is registered, under the "Apartment" threading model, and its instances are made
// by createObject.
const platform::com::ServerClass kClasses[] = {
    {CLSID_QeltaLogTool, "QeltaLogTool Class", "sendlog.QeltaLogTool.1", kQeltaLogToolProgId, "Apartment",
     &platform::com::createObject<CQeltaLogTool>},
};

} // namespace

QELTA_SERVER_EXPORTS(kClasses)
