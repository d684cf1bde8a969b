/*
 * Binds the conversion library by name and converts fax images with it. ConvertBeforeSending first
 * checks the requested paper and compression, the imaging functions and the library. It then
 * splits each page of the image into its own G4 TIFF, picks a paper from that page's size with
 * PaperFromSize, converts the page with Convert, and joins it to the pages before it with Combine.
 * TempFiles owns the four work files of a conversion, and only the output survives a success.
 * Every failure records its reason as the thread's error information and answers nullopt.
 */
#include "jobbuilder/conversion.h"

#include "common/work_files.h"
#include "platform/com.h"
#include "platform/files.h"
#include "platform/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Indexed by the request's paper type; PaperName checks the range before indexing, so an
// out-of-range type gives nullptr rather than a read past the table.
constexpr const char* kPaperNames[kPaperTypes] = {"A3",    "B4",     "A4R",   "A4",    "B5",    "B5R",
                                                  "A5",    "A5R",    "85x11", "85x11R", "85x14", "11x17",
                                                  "55x85", "85x13",  "8K",    "16K",   "16KR"};
constexpr const char* kCompressionNames[kCompressionTypes] = {"MMR", "MH", "MR"};

// The answer Convert and Combine give when a function is missing, a path is too long, or the call
// throws.
constexpr int kFailedCall = 999;
// Includes the terminating NUL, so Convert refuses any path of 260 characters or more.
constexpr size_t kPathBuffer = 260;

// The temporary files of one conversion; whatever is still listed is deleted at the end.
class TempFiles {
public:
    // Runs on every return of ConvertBeforeSending, so each early failure removes the files made
    // so far; unlink errors are ignored.
    ~TempFiles()
    {
        for (const auto& path : m_paths)
            ::unlink(path.c_str());
    }
    // A path is listed only when the file was really created; on failure error carries the reason
    // and nothing is listed.
    std::optional<std::string> Make(const std::string& folder, const char* suffix, std::error_code& error)
    {
        auto path = platform::createTempFile(folder, WorkFilePrefix(), suffix, &error);
        if (path)
            m_paths.push_back(*path);
        return path;
    }
    /// Keeps the file: it is no longer deleted at the end.
    void Keep(const std::string& path) { std::erase(m_paths, path); }

private:
    std::vector<std::string> m_paths;
};

// Keeps why a conversion failed as the thread's error information; nothing converted.
std::nullopt_t Refuse(const std::string& reason)
{
    // Returns nullopt so a failing step can be written as one `return Refuse(...)`.
    platform::com::setErrorInfo(reason);
    return std::nullopt;
}

// Pages are counted from zero in the code but shown from one: page 0 of x reads "page 1 of x".
std::string PageOf(int page, const std::string& path)
{
    return "page " + std::to_string(page + 1) + " of " + platform::quotedName(path);
}

std::string Named(const std::string& name) { return platform::quotedName(name); }

// Moves a file over another. When both names are already one file, only the source name goes.
// 0, or the errno of the call that failed.
int moveFile(const std::string& from, const std::string& to)
{
    // A normal rename leaves no source, so ENOENT from the unlink is success. When both names were
    // the same file, rename succeeds but keeps both, and the unlink removes the source.
    if (::rename(from.c_str(), to.c_str()) != 0)
        return errno;
    if (::unlink(from.c_str()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

} // namespace

const char* PaperName(int paperType)
{
    return paperType >= 0 && paperType < kPaperTypes ? kPaperNames[paperType] : nullptr;
}

const char* CompressionName(int compressionType)
{
    return compressionType >= 0 && compressionType < kCompressionTypes ? kCompressionNames[compressionType] : nullptr;
}

const char* PaperFromSize(int w, int h, int r)
{
    // Width limits depend on the resolution; any resolution but 200 or 400 gives "A4" at once.
    int a4 = 0, b4 = 0, a3 = 0;
    if (r == 200)
        a4 = 1728, b4 = 2048, a3 = 2432;
    else if (r == 400)
        a4 = 3456, b4 = 4096, a3 = 4864;
    else
        return "A4";
    // Example at 200 dpi: width 2048 is above 1728 but not above 2048, so "B4".
    if (w <= a4)
        return "A4";
    if (w <= b4)
        return "B4";
    if (w <= a3)
        return "A3";
    // Only wider than the "A3" limit: a height at least that limit gives "A4", otherwise "A4R".
    return h >= a3 ? "A4" : "A4R";
}

bool CConversionBinding::Load()
{
    // A loaded library is kept; nothing is looked up again.
    if (m_library)
        return true;
    auto library = platform::Library::load("sendconvlib.dll");
    if (!library) {
        platform::com::setErrorInfo("the conversion library sendconvlib.dll cannot be loaded: "
                                    + platform::Library::lastError());
        return false;
    }
    auto convert = library->function<SENDCONVLIB_ConvertFn>("SENDCONVLIB_Convert");
    auto combine = library->function<SENDCONVLIB_CombineFn>("SENDCONVLIB_Combine");
    auto send = library->function<SENDCONVLIB_SendFn>("SENDCONVLIB_Send");
    // All three functions are required; the local library is released on return, so a later Load
    // retries from scratch.
    if (!convert || !combine || !send) {
        platform::com::setErrorInfo("the conversion library " + Named(library->path()) + " lacks a conversion function");
        return false;
    }
    // Members are set only after every lookup succeeded, so Loaded() never reports a library with
    // a null function.
    m_library = std::move(library);
    m_pfnConvert = convert;
    m_pfnCombine = combine;
    m_pfnSend = send;
    return true;
}

void CConversionBinding::Unload()
{
    // Pointers are cleared before the library reference goes, so none is left pointing into code
    // that may be unloaded.
    m_pfnConvert = nullptr;
    m_pfnCombine = nullptr;
    m_pfnSend = nullptr;
    m_library.reset();
}

int CConversionBinding::Convert(const std::string& src, const std::string& dst, const char* paper,
                                const char* compression, unsigned long xres, unsigned long yres,
                                std::string* message, int* error) const
{
    // The library takes fixed 260-byte buffers; a longer path cannot be passed whole.
    if (!m_pfnConvert || src.size() >= kPathBuffer || dst.size() >= kPathBuffer)
        return kFailedCall;
    // Zeroed so the message stays empty when the library writes nothing into it.
    char work[SENDCONV_WORK_AREA] = {};
    int result = kFailedCall;
    // Cleared so a SENDCONV_E_WRITE with no failing system call reports 0, not an older errno.
    errno = 0;
    try {
        result = m_pfnConvert(src.c_str(), dst.c_str(), paper, compression, xres, yres, work, 0);
    } catch (...) {
        result = kFailedCall;
    }
    if (error)
        *error = result == SENDCONV_E_WRITE ? errno : 0;
    if (message) {
        // Forces a terminator in case the library filled the whole work area.
        work[sizeof work - 1] = '\0';
        *message = work;
    }
    return result;
}

int CConversionBinding::Combine(const std::string& page, const std::string& previous, const std::string& output) const
{
    if (!m_pfnCombine)
        return kFailedCall;
    try {
        return m_pfnCombine(page.c_str(), previous.c_str(), output.c_str());
    } catch (...) {
        return kFailedCall;
    }
}

std::string ConversionFailure(int result, const std::string& message, int error, const std::string& dst)
{
    // With SENDCONV_E_WRITE and an errno such as ENOSPC, the system's text is given. Any other
    // case reads like "the conversion library answered 5 (message)".
    if (result == SENDCONV_E_WRITE && error != 0)
        return platform::withSystemError("the converted pages cannot be written to " + Named(dst), error);
    return "the conversion library answered " + std::to_string(result) + (message.empty() ? std::string() : " (" + message + ")");
}

std::optional<std::string> ConvertBeforeSending(const CImagingBinding& imaging, CConversionBinding& conversion,
                                                const CConversionRequest& request, const std::string& image)
{
    const char* compression = CompressionName(request.compressionType);
    // Both names are checked before any library is loaded or any file made.
    if (!PaperName(request.paperType) || !compression)
        return Refuse("the conversion asked for is unknown (paper " + std::to_string(request.paperType)
                      + ", compression " + std::to_string(request.compressionType) + ")");
    if (!imaging.m_pfnFileType || !imaging.m_pfnTiffFileLoad || !imaging.m_pfnTiffFileSave || !imaging.m_pfnFreeMemory)
        return Refuse("the imaging libraries IK6COM.DLL and IK6FILE.DLL cannot be loaded");
    if (!conversion.Load())
        return std::nullopt; // the reason is the thread's error information
    IKFILEINFO info{};
    // FileType must answer 1 and report at least one page; a page count of 0 is refused.
    if (imaging.m_pfnFileType(image.c_str(), 0, &info) != 1 || info.pageCount <= 0)
        return Refuse("the page file " + Named(image) + " cannot be converted: it is not a fax image with pages");
    const int pages = info.pageCount;

    std::error_code error;
    const auto folder = WorkFolder(&error);
    if (!folder)
        return Refuse(platform::withSystemError(NoWorkFolderText(), error));
    TempFiles temp;
    // The result is a new file of its own, never one that was there before.
    std::optional<std::string> output, pageFile, convertedFile, previousFile;
    // Output gets a .TMP suffix and the three work files get none. The chain stops at the first
    // failure, and TempFiles removes those already made.
    if (!(output = temp.Make(*folder, ".TMP", error)) || !(pageFile = temp.Make(*folder, "", error))
        || !(convertedFile = temp.Make(*folder, "", error)) || !(previousFile = temp.Make(*folder, "", error)))
        return Refuse(platform::withSystemError("no temporary file for the conversion can be made in " + Named(*folder),
                                                error));

    // Tag list separated by carriage returns, passed unchanged to every page save.
    static const char kTags[] = "Document\rDescription:\rPage:\rSoftware:\rDateTime:\rArtist:\r";
    for (int page = 0; page < pages; ++page) {
        // A zero handle means the page could not be loaded.
        const IKHANDLE handle = imaging.m_pfnTiffFileLoad(image.c_str(), page, 0, "", "", "");
        if (handle == 0)
            return Refuse(PageOf(page, image) + " cannot be converted: it cannot be read");
        errno = 0;
        const int saved = imaging.m_pfnTiffFileSave(pageFile->c_str(), handle, IK_COMPRESSION_G4, 0, 1, kTags, 1, 0,
                                                    "", "", "");
        // errno is taken before FreeMemory can change it.
        const int saveError = saved != 1 ? errno : 0; // 0 when the library failed in no system call
        // Freed before the result is checked, so a failed save still releases the page.
        imaging.m_pfnFreeMemory(handle);
        if (saved != 1)
            return Refuse(platform::withSystemError(
                PageOf(page, image) + " cannot be converted: it cannot be written to " + Named(*pageFile), saveError));

        IKFILEINFO pageInfo{};
        // The extracted page is read again to get the width, height and resolution that choose its
        // paper.
        if (imaging.m_pfnFileType(pageFile->c_str(), 0, &pageInfo) != 1)
            return Refuse(PageOf(page, image) + " cannot be converted: its copy " + Named(*pageFile) + " cannot be read");
        const char* paper = PaperFromSize(pageInfo.width, pageInfo.height, pageInfo.resolution);
        std::string message;
        int writeError = 0;
        if (const int result = conversion.Convert(*pageFile, *convertedFile, paper, compression,
                                                  static_cast<unsigned long>(request.xResolution),
                                                  static_cast<unsigned long>(request.yResolution), &message,
                                                  &writeError);
            result != 0)
            return Refuse(PageOf(page, image) + " (" + std::to_string(pageInfo.width) + " x "
                          + std::to_string(pageInfo.height) + " pixels, " + paper + ") cannot be converted to "
                          + compression + " at " + std::to_string(request.xResolution) + " x "
                          + std::to_string(request.yResolution)
                          + " dpi: " + ConversionFailure(result, message, writeError, *convertedFile));

        // Names are freed before files move onto them: a file renamed over another makes the file
        // system start writing it out at once, which these files of the moment never need.
        if (page == 0) {
            ::unlink(output->c_str());
            // The first converted page becomes the output by itself.
            if (const int moveError = moveFile(*convertedFile, *output))
                return Refuse(platform::withSystemError(
                    "the converted " + PageOf(page, image) + " cannot be moved to " + Named(*output), moveError));
        } else {
            // The pages so far move aside (no copy of them is made), and the library joins the
            // new page to them under the output name.
            ::unlink(previousFile->c_str());
            // Example for the third page: output holds pages 1–2, moves to previousFile, and
            // Combine writes pages 1–3 back under the output name.
            if (const int moveError = moveFile(*output, *previousFile))
                return Refuse(platform::withSystemError("the converted pages of " + Named(image) + " cannot be moved to "
                                                            + Named(*previousFile),
                                                        moveError));
            if (const int result = conversion.Combine(*convertedFile, *previousFile, *output); result != 0)
                return Refuse("the converted " + PageOf(page, image)
                              + " cannot be joined to the pages before it: the conversion library answered "
                              + std::to_string(result));
        }
        ::unlink(pageFile->c_str());
        ::unlink(convertedFile->c_str());
    }
    // Output leaves the list, so the destructor deletes only the three work files; the caller now
    // owns the returned file.
    temp.Keep(*output);
    return output;
}
