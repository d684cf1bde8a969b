/*
 * Builds the job stream that a fax device receives and stores it in a temporary work file.
 * BuildJobStream sizes the page image and has BuildDestinationBlock build the destination block.
 * BuildJobHeader then writes the PJL header, whose size lines count that block. The file gets a
 * zero-padded path field, the header, the block, the image bytes copied by copyImage and a closing
 * escape sequence. The descriptor is left just past the path field, and the length kept in
 * CJobStream counts only what follows it. Each failure goes through streamFailed, which stores the
 * reason as the thread's error information and returns false.
 */
#include "jobbuilder/pjl_stream.h"

#include "common/work_files.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char ESC = '\x1B';
constexpr const char* CRLF = "\r\n";

// The header lines, each checked against the longest line a device takes.
class HeaderWriter {
public:
    // out_ refers to the caller's string, which must outlive the writer; accepted lines are
    // appended to it at once.
    explicit HeaderWriter(std::string& out) : out_(out) {}

    void Plain(std::string_view line) { Add(std::string(line) + CRLF); }
    void Word(std::string_view prefix, std::string_view word) { Add(std::string(prefix) + std::string(word) + CRLF); }
    void Number(std::string_view prefix, long long n) { Add(std::string(prefix) + std::to_string(n) + CRLF); }
    /// Every quoted value passes here: one that could end its quotes or its line is refused.
    void Quoted(std::string_view prefix, std::string_view value)
    {
        // A refused value adds nothing, not even its prefix, so the header simply lacks that line
        // and the failure shows only through ok().
        if (!jobcheck::IsQuotableValue(value))
            ok_ = false;
        else
            Add(std::string(prefix) + '"' + std::string(value) + '"' + CRLF);
    }
    bool ok() const { return ok_; }

private:
    // The limit is checked on the whole line, CR LF included. A line over it is dropped and marks
    // the writer failed, yet later lines are still appended. ok_ never turns back to true, so
    // callers judge the header once, through ok(), at the end.
    void Add(const std::string& line)
    {
        if (line.size() > jobcheck::kMaxHeaderLine)
            ok_ = false;
        else
            out_ += line;
    }
    std::string& out_;
    bool ok_ = true;
};

// Zero-padded fields, four digits for the year and two for each of the rest, joined by slashes, a
// comma and colons; the 64-byte buffer leaves room for fields wider than their padding.
std::string startTimeText(const platform::LocalTime& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d,%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return buf;
}

// Keeps at most n bytes of text through platform::utf8Prefix; the header cuts the user, job and
// driver names this way to 16, 80 and 32.
std::string firstBytes(std::string_view text, size_t n) { return std::string(platform::utf8Prefix(text, n)); }

// Keeps why the stream could not be built as the thread's error information, with the system's
// text for error, the errno of the call that failed, when there is one; false.
bool streamFailed(const std::string& what, int error = 0)
{
    platform::com::setErrorInfo(platform::withSystemError("the job stream cannot be built: " + what, error));
    return false;
}

// The same for the error a file function gave.
bool streamFailed(const std::string& what, const std::error_code& error)
{
    platform::com::setErrorInfo(platform::withSystemError("the job stream cannot be built: " + what, error));
    return false;
}

std::string Named(const std::string& name) { return platform::quotedName(name); }

// Copies exactly size bytes of the image into fd; a short image fails.
bool copyImage(const std::string& path, uint32_t size, int fd, const std::string& streamPath)
{
    std::error_code error;
    // The error code filled by openRegularFile goes into the reason when the open fails.
    const int in = platform::openRegularFile(path, O_RDONLY, &error);
    if (in < 0)
        return streamFailed("the page file " + Named(path) + " cannot be opened", error);
    // A 64 KiB stack buffer. Each read asks for at most what is still owed, so no byte past size
    // is read even when the file is longer.
    char buf[65536];
    uint64_t left = size;
    bool ok = true;
    while (ok && left > 0) {
        // Traced: a size of 100000 takes one read of 65536 and then one of 34464.
        const size_t want = left < sizeof buf ? static_cast<size_t>(left) : sizeof buf;
        const ssize_t n = ::read(in, buf, want);
        // errno is taken right after the read, before any other call can change it.
        const int readError = n < 0 ? errno : 0;
        // An interrupted read is retried; left is untouched because n was negative.
        if (readError == EINTR)
            continue;
        // n == 0 means the file ended before size bytes were read; readError is then 0, so the
        // reason carries no system text. Either failure ends the loop through ok.
        if (n <= 0) {
            ok = streamFailed("the page file " + Named(path) + " cannot be read to its end", readError);
        } else if (!platform::writeAll(fd, std::string_view(buf, static_cast<size_t>(n)))) {
            // errno is read before the reason string is built, since building it could change
            // errno.
            const int writeError = errno;
            ok = streamFailed("the stream file " + Named(streamPath) + " cannot be written", writeError);
        }
        // Only positive reads reduce what is owed; after a failed write the loop still ends
        // because ok is false.
        left -= n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    ::close(in);
    return ok;
}

} // namespace

// Returns the object to empty: closes the descriptor, removes the file by its path, then sets fd
// to -1, the path to empty and the length to 0. A second call therefore does nothing.
void CJobStream::Discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_strPath.empty())
        ::unlink(m_strPath.c_str());
    m_fd = -1;
    m_strPath.clear();
    m_nLength = 0;
}

// Clears header and fills it line by line. It returns false if any line was too long or any quoted
// value was refused; header then holds only the accepted lines. TOTALDATASIZE is imageSize plus
// destinationBlockSize: a 30000-byte image with a block for one plain destination "0123" (6 + 5
// bytes) gives 30011.
bool BuildJobHeader(const CQeltaJob& job, const std::string& jobName, const CJobStreamInputs& in, uint32_t imageSize,
                    uint32_t destinationBlockSize, std::string& header)
{
    header.clear();
    HeaderWriter w(header);
    // Model type 3 alone turns on the filing, login and account-number lines.
    const bool mfp = job.m_nModelType == 3;
    w.Plain(std::string(1, ESC) + "%-12345X@PJL");
    w.Word("@PJL SET NOTIFYFAXJOBEND=", job.m_bJobEndNotification == 1 ? "ON" : "OFF");
    w.Quoted("@PJL SET USERNAME=", firstBytes(job.m_strUserName, 16));
    w.Quoted("@PJL SET PCNAME=", in.computerName);
    w.Quoted("@PJL SET IPADDRESS=", in.notificationAddress);
    w.Quoted("@PJL SET JOBNAME=", firstBytes(jobName, 80));
    w.Quoted("@PJL SET DRIVERNAME=", firstBytes(job.m_strPrinterName, 32));
    w.Quoted("@PJL SET STARTTIME=", startTimeText(job.m_spoolTime));
    w.Quoted("@PJL SET SPOOLTIME=", in.spoolTimeText);
    w.Number("@PJL SET FAXIMAGESIZE=", imageSize);
    // Summed in long long, so two uint32_t values near their maximum cannot wrap.
    w.Number("@PJL SET TOTALDATASIZE=", static_cast<long long>(imageSize) + destinationBlockSize);
    w.Number("@PJL SET FAXMEMORYBOXCOUNT=", static_cast<long long>(job.m_destinations.size()));
    if (job.m_bFiling && mfp) {
        const int type = job.m_nFilingFolderType;
        // Folder types 1 and 2 are filed as permanent and any other type as temporary; every filed
        // job also gets SUSPEND=HOLD.
        w.Word("@PJL SET FILING=", type == 1 || type == 2 ? "PERMANENCE" : "TEMPORALITY");
        w.Word("@PJL SET SUSPEND=", "HOLD");
        // Without a digest function the password lines are still written, with an empty quoted
        // value.
        auto digest = [&](const std::string& text) { return in.digest ? in.digest(text) : std::string(); };
        if (type == 1) {
            w.Quoted("@PJL SET FILINGFOLDERPATH=", job.m_strFilingFolderName);
            // The folder password is digested with the spool time before it; the suspend key below
            // puts the spool time after the file password. The two concatenations run in opposite
            // orders.
            w.Quoted("@PJL SET FILINGFOLDERPASSWORD=", digest(in.spoolTimeText + job.m_strFilingFolderPassword));
        } else if (type == 2) {
            w.Quoted("@PJL SET FILINGFOLDERPATH=", "*standard");
        }
        // The suspend key is written only for types 1 and 2, and only when a file password was
        // given.
        if ((type == 1 || type == 2) && !job.m_strFilingFilePassword.empty())
            w.Quoted("@PJL SET SUSPENDKEY=", digest(job.m_strFilingFilePassword + in.spoolTimeText));
    }
    if (mfp) {
        // These two values are not cut to a length; only HeaderWriter's line limit bounds them.
        w.Quoted("@PJL SET MFPUSERNAME=", job.m_strUserName);
        w.Quoted("@PJL SET MFPPASSWORD=", job.m_strPassword);
    }
    if (job.m_nDriverHeader == 1)
        w.Plain("@PJL SET DRIVERHEADER=ON");
    if (job.m_bAccountNumber && mfp)
        w.Quoted("@PJL SET ACCOUNTNUMBER=", job.m_strAccountNumber);
    // Always the last header line; the destination block starts right after it.
    w.Plain("@PJL ENTER LANGUAGE=QELTA");
    return w.ok();
}

// Four fixed bytes come first, then the destination count as two bytes, high byte first, then each
// destination ended by ';'. For example, 300 destinations give the count bytes 0x01 0x2C; a count
// above 65535 keeps only its low 16 bits.
std::string BuildDestinationBlock(const CQeltaJob& job)
{
    std::string block = {'\x1C', '#', '=', '\x01'};
    const size_t count = job.m_destinations.size();
    block.push_back(static_cast<char>((count >> 8) & 0xFF));
    block.push_back(static_cast<char>(count & 0xFF));
    for (const auto& d : job.m_destinations) {
        // An internet-fax entry is the number, /ifax/ and an eight-digit confirmation flag. An
        // F-code entry is number/sub-address/pass code. Any other entry is the number alone, so
        // its sub-address and pass code never reach the stream.
        if (d->m_bIFax)
            block += d->m_strNumber + "/ifax/" + (d->m_bReceptionConfirm ? "00000001" : "00000000") + ";";
        else if (d->m_bFCode)
            block += d->m_strNumber + "/" + d->m_strSubAddress + "/" + d->m_strPassCode + ";";
        else
            block += d->m_strNumber + ";";
    }
    return block;
}

// out is emptied first, so after any failure it holds no stream.
bool BuildJobStream(const CQeltaJob& job, const std::string& jobName, const CJobStreamInputs& inputs, CJobStream& out)
{
    out.Discard();
    // An image path given in inputs overrides the job's own.
    const std::string& image = inputs.imagePath.empty() ? job.m_strImagePath : inputs.imagePath;
    // The image size as a directory search gives it; an image too large for the size fields is refused.
    struct stat st;
    uint32_t imageSize = 0;
    if (::stat(image.c_str(), &st) == 0) {
        if (st.st_size > 0x7FFFFFFF)
            return streamFailed("the page file " + Named(image) + " is larger than 2 GB");
        imageSize = static_cast<uint32_t>(st.st_size);
    }
    // The block is built before the header because the header's TOTALDATASIZE line needs its
    // length.
    const std::string block = BuildDestinationBlock(job);
    std::string header;
    if (!BuildJobHeader(job, jobName, inputs, imageSize, static_cast<uint32_t>(block.size()), header))
        return streamFailed("a header line would be longer than the device takes, or a value cannot be quoted");

    std::error_code error;
    const auto folder = WorkFolder(&error);
    if (!folder)
        return streamFailed(NoWorkFolderText(), error);
    platform::FileDescriptor file;
    const auto path = platform::createTempFile(*folder, WorkFilePrefix(), ".tmp", &error, &file);
    if (!path)
        return streamFailed("no stream file can be made in " + Named(*folder), error);
    // The local stream holds the new file until everything is written; only then is the file
    // handed to out.
    CJobStream stream;
    stream.m_strPath = *path;
    stream.m_fd = file.release();
    if (path->size() >= kStreamPathField) // the path must fit its field with a terminating zero
        return streamFailed("the stream file's path " + Named(*path) + " is longer than 259 bytes");

    // The field is zero-filled, so the path is followed by zeros up to kStreamPathField bytes.
    char field[kStreamPathField] = {};
    std::memcpy(field, path->data(), path->size());
    static const char trailer[] = "\x1B%-12345X@PJL EOJ\r\n\x1B%-12345X";
    const int fd = stream.m_fd;
    auto written = [&](std::string_view bytes) {
        if (platform::writeAll(fd, bytes))
            return true;
        const int writeError = errno;
        return streamFailed("the stream file " + Named(*path) + " cannot be written", writeError);
    };
    // The order is the file's layout: path field, header, block, image, trailer. The || chain
    // stops at the first failure, whose reason has already been stored.
    if (!written(std::string_view(field, sizeof field)) || !written(header) || !written(block)
        || !copyImage(image, imageSize, fd, *path) || !written(std::string_view(trailer, sizeof trailer - 1)))
        return false;
    // The current offset is the end of what was written, and truncating there drops anything
    // beyond it. The seek back leaves the descriptor at the start of the stream proper for the
    // next reader.
    const off_t end = ::lseek(stream.m_fd, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(stream.m_fd, end) != 0 || ::lseek(stream.m_fd, kStreamPathField, SEEK_SET) < 0) {
        const int endError = errno;
        return streamFailed("the stream file " + Named(*path) + " cannot be ended", endError);
    }
    // The length leaves out the path field: an end of kStreamPathField + 5000 gives 5000.
    stream.m_nLength = static_cast<uint64_t>(end) - kStreamPathField;
    // out was discarded at the start, so after the swaps the local stream holds fd -1 and an empty
    // path.
    std::swap(out.m_fd, stream.m_fd);
    std::swap(out.m_strPath, stream.m_strPath);
    out.m_nLength = stream.m_nLength;
    return true;
}
