// The sending log store: one entry per sent job in a folder of the per-user log directory, an
// index of all entries in root.xml, and notices to registered windows when entries change.
#pragma once

#include "platform/system_info.h"

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

/// One entry of the index: its identifier and log cookie.
class CLogID {
public:
    int32_t m_nID = 0;
    std::string m_strCookie;
    uint32_t m_nCodePage = 0;
};

/// The index as last read from root.xml.
class CLogIndex {
public:
    std::vector<CLogID> m_entries;
    int m_bLoaded = 0;
};

/// What GetLogData2 reads of an entry.
struct CLogData {
    std::string imagePath, logImagePath, documentName, sentDate;
    int32_t status = 0;
};

/// What a store operation answers: 1 when it did its work, else 0 with the error of the system
/// call that failed in it (none when no system call failed: a damaged file, a bad identifier), or
/// busy when another program held the log's lock for all the time the operation waits for it. A
/// path of the log that the private area's rule refused fails with the rule's error, which names
/// the level and its owner (errno EACCES).
class CLogResult {
public:
    CLogResult(int done, int systemError = 0)
        : CLogResult(done, systemError != 0 ? std::error_code(systemError, std::generic_category()) : std::error_code())
    {
    }
    CLogResult(int done, std::error_code error) : m_nDone(done ? 1 : 0), m_error(done ? std::error_code() : error) {}
    /// An operation that did not start: the log's lock stayed with another program.
    static CLogResult Busy()
    {
        CLogResult busy(0);
        busy.m_bBusy = true;
        return busy;
    }
    /// 1 or 0, as the operations answer.
    operator int() const { return m_nDone; }
    /// The errno of the failed call (EACCES for a refusal by the private area's rule), 0 for none.
    int SystemError() const { return m_error ? m_error.default_error_condition().value() : 0; }
    /// The failed call's error, with the reason of a refusal (see platform::withSystemError).
    const std::error_code& Error() const { return m_error; }
    bool IsBusy() const { return m_bBusy; }
    /// What the operation did beside its work that its caller should tell (a damaged index it put
    /// aside), or empty; also said on stderr.
    const std::string& Note() const { return m_strNote; }
    CLogResult& WithNote(std::string note)
    {
        m_strNote = std::move(note);
        return *this;
    }

private:
    int m_nDone;
    std::error_code m_error;
    bool m_bBusy = false;
    std::string m_strNote;
};

/// The store. Every operation reads what it needs from disk, so stores in several processes see
/// each other's entries; every change runs under the log directory's lock and replaces files whole.
class CQeltaLog {
public:
    /// codePage: the code page of the texts callers give and take (the process's, by default).
    explicit CQeltaLog(uint32_t codePage = platform::processCodePage());

    /// The log directory: HKCU "LogDirectory", else base/company/qelta/logs (stored back); created when missing.
    static std::string LogDirectory();
    /// The folder of an entry: its identifier as eight hexadecimal digits in the log directory.
    static std::string EntryFolder(int32_t id);

    /// The log cookie of a job: "document name-spool-time text".
    static std::string MakeCookie(const std::string& documentName, const platform::LocalTime& date);

    CLogResult CreateLogData2(const std::string& imagePath, const std::string& documentName, const platform::LocalTime& date,
                       int32_t& newId);
    CLogResult AddLogProperty2(int32_t id, const std::string& name, const std::string& value);
    /// Copies sourcePath into the entry as fileName (a plain file name) and stores that copy's path under name.
    CLogResult AddLogPropertyWithData2(int32_t id, const std::string& name, const std::string& fileName,
                                const std::string& sourcePath);
    CLogResult AddLogDestination2(int32_t id, const std::string& field, const std::string& value);
    CLogResult FlushLogDestination2(int32_t id);
    /// Tells the registered windows that the entry is written, then pauses 500 ms. Always 1.
    int FlushLogData2(int32_t id);
    CLogResult GetLogData2(int32_t id, CLogData& data);
    CLogResult GetLogProperty2(int32_t id, const std::string& name, std::string& value);
    CLogResult GetDestination2(int32_t id, int32_t index, const std::string& field, std::string& value);
    CLogResult ChangeLogStatus2(int32_t id, int32_t status);
    /// The number of entries the index lists, or -1.
    int32_t GetLogCount2();
    /// The identifier at a position of the index as it is now, or 0 for a position outside it.
    int32_t GetLogIdAt(int32_t index);
    /// The newest entry with that cookie (compared without regard to case).
    int FindLogId2(const std::string& cookie, int32_t& id);
    CLogResult RemoveLogData2(int32_t id);
    int RegisterCallback2(uint32_t window, uint32_t message, uint32_t mask);
    int UnregisterCallback2(uint32_t window);

private:
    /// Removes an entry's index element from the index text this process wrote last (false when
    /// that text is not the file's any more, or holds no such element).
    bool RemoveFromKnownIndex(const std::string& rootPath, int32_t id);
    /// The same through the index read as a document (which checks that it reads as an index),
    /// rewritten from the list of entries; a write that fails throws. Call with the index made sound.
    bool RemoveFromIndexDocument(const std::string& directory, int32_t id);

    CLogIndex m_index;
    uint32_t m_nCodePage;
};
