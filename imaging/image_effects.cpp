// IKFileLoad, IKResize and IKPasteImage: image files, scaling and pasting.
#include "imaging/gui_session.h"
#include "imaging/image_table.h"
#include "imaging/imagekit.h"
#include "imaging/picture_file.h"
#include "imaging/tiff_pages.h"
#include "platform/com.h"
#include "platform/files.h"

#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <cmath>
#include <fcntl.h>
#include <cstring>

namespace {

using namespace qelta::imaging;

// Dots per metre to dots per inch (0.0254 metres an inch), rounded: 3937 gives 99.9998, so 100;
// zero or negative means the file gave no resolution, and 0 is kept for that.
double dpiOf(int dotsPerMetre) { return dotsPerMetre > 0 ? std::round(dotsPerMetre * 0.0254) : 0; }

// A page of a decoded image: two-colour images stay bilevel, others are laid over white.
bool pageOf(const QImage& decoded, Page& page)
{
    const auto width = static_cast<uint32_t>(decoded.width()), height = static_cast<uint32_t>(decoded.height());
    const bool twoColour = decoded.format() == QImage::Format_Mono || decoded.format() == QImage::Format_MonoLSB;
    const PixelKind kind = twoColour ? PixelKind::Bilevel : PixelKind::Rgb;
    // Checked before blankPage so a page past the limits is never allocated.
    if (!fitsLimits(kind, width, height))
        return false;
    page = blankPage(kind, width, height);
    page.xDpi = dpiOf(decoded.dotsPerMeterX());
    page.yDpi = dpiOf(decoded.dotsPerMeterY());
    if (twoColour) {
        // Grayscale8 gives one byte per pixel whichever bit order the mono image had, so a pixel
        // darker than 128 becomes a set bit; lighter ones are left as blankPage made them.
        const QImage grey = decoded.convertToFormat(QImage::Format_Grayscale8);
        for (uint32_t y = 0; y < height; ++y) {
            const uchar* line = grey.constScanLine(static_cast<int>(y));
            for (uint32_t x = 0; x < width; ++x)
                if (line[x] < 128)
                    setBlack(page.row(y), x);
        }
        return true;
    }
    QImage rgb(decoded.size(), QImage::Format_RGB888);
    // Painting over white flattens any alpha: a transparent pixel comes out white, not black.
    rgb.fill(Qt::white);
    {
        // The painter's scope closes before the rows are read, so the drawing is finished when
        // they are copied.
        QPainter painter(&rgb);
        painter.drawImage(0, 0, decoded);
    }
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(page.row(y), rgb.constScanLine(static_cast<int>(y)), page.stride());
    return true;
}

// Page `index` (0 = first) of an image file. The kinds pagefilelib reads go through it, the one
// reader of pictures; other common kinds (PNG, JPEG, ...) through Qt, one page. Either way a
// picture past kMaxPicturePixels is not loaded.
IKHANDLE loadFile(const char* path, int32_t index)
{
    // An empty or null path and a negative page give handle 0 without touching the file.
    if (!path || !*path || index < 0)
        return 0;
    bool known = false;
    // When the picture reader recognises the kind (known) but fails, Qt is not tried; Qt only ever
    // gives the first page.
    if (auto picture = readPicture(path, static_cast<uint32_t>(index), known))
        return images().add(std::move(picture));
    if (known || index != 0 || !ensureGuiApplication())
        return 0;
    // Read through a descriptor opened by the name's bytes: a name that is not UTF-8 does not
    // survive a QString.
    const platform::FileDescriptor fd(platform::openRegularFile(path, O_RDONLY | O_CLOEXEC));
    QFile file;
    // DontCloseHandle leaves closing to fd, which owns the descriptor.
    if (!fd.valid() || !file.open(fd.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return 0;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const auto within = [](const QSize& size) {
        return uint64_t(size.width()) * uint64_t(size.height()) <= kMaxPicturePixels;
    };
    // The size from the header is checked before decoding, so an oversized picture is never
    // decoded; when the header gives no size the decoded image is checked instead. The 64-bit
    // product cannot overflow for two int sides.
    if (const QSize size = reader.size(); size.isValid() && !within(size))
        return 0;
    QImage decoded;
    Page page;
    if (!reader.read(&decoded) || decoded.isNull() || !within(decoded.size()) || !pageOf(decoded, page))
        return 0;
    return addImage(std::move(page));
}

IKHANDLE resize(const IKRESIZEINFO* source, int32_t width, int32_t height, int32_t smooth)
{
    if (!source || width < 1 || height < 1)
        return 0;
    const auto page = images().find(source->image);
    if (!page || !fitsLimits(page->kind, static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return 0;
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    // Bilevel pages are scaled without Qt, so only RGB pages need the GUI application.
    if (page->kind == PixelKind::Bilevel)
        return addImage(scaleBilevel(*page, w, h));
    if (!ensureGuiApplication())
        return 0;
    // The view wraps the page's pixels without copying them; page holds the pixels alive until
    // scaled is made.
    const QImage view(page->pixels.data(), static_cast<int>(page->width), static_cast<int>(page->height),
                      static_cast<qsizetype>(page->stride()), QImage::Format_RGB888);
    const QImage scaled = view.scaled(width, height, Qt::IgnoreAspectRatio,
                                      smooth == 1 ? Qt::SmoothTransformation : Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB888);
    // A scaled image of another size (such as a null one when memory runs out) gives handle 0
    // instead of a short copy.
    if (scaled.width() != width || scaled.height() != height)
        return 0;
    Page out = blankPage(PixelKind::Rgb, w, h);
    // Resolution follows the scale: 200 dpi and a width of 1000 resized to 500 gives 100 dpi.
    out.xDpi = page->xDpi * w / page->width;
    out.yDpi = page->yDpi * h / page->height;
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(out.row(y), scaled.constScanLine(static_cast<int>(y)), out.stride());
    return addImage(std::move(out));
}

IKHANDLE paste(IKHANDLE sourceHandle, IKHANDLE targetHandle, int32_t centerX, int32_t centerY)
{
    const auto source = images().find(sourceHandle);
    const auto target = images().find(targetHandle);
    if (!source || !target)
        return 0;
    // The source at the target's depth.
    Page converted;
    const Page* from = source.get();
    if (source->kind != target->kind) {
        // The source takes the target's kind: thresholded for a bilevel target, expanded for an
        // RGB one.
        converted = target->kind == PixelKind::Bilevel ? threshold(*source) : expandToRgb(*source);
        from = &converted;
    }
    // The result is a new image; the target's handle keeps its pixels.
    Page out(*target);
    // Centre to corner with integer halving: centerX 10 and width 5 give left 8, so columns 8 to
    // 12.
    const int64_t left = int64_t{centerX} - from->width / 2, top = int64_t{centerY} - from->height / 2;
    // Clipping to the target: a source hanging past the left or top starts at source offset x0 -
    // left, and one wholly outside leaves the loops empty.
    const int64_t x0 = std::max<int64_t>(0, left), x1 = std::min<int64_t>(out.width, left + from->width);
    const int64_t y0 = std::max<int64_t>(0, top), y1 = std::min<int64_t>(out.height, top + from->height);
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* in = from->row(static_cast<uint32_t>(y - top));
        uint8_t* row = out.row(static_cast<uint32_t>(y));
        if (out.kind == PixelKind::Rgb) {
            // Rows clipped to nothing across copy nothing.
            if (x1 > x0)
                std::memcpy(row + x0 * 3, in + (x0 - left) * 3, static_cast<size_t>(x1 - x0) * 3);
            continue;
        }
        // Bilevel rows are copied bit by bit, since a source column need not start on a byte
        // boundary of the target.
        for (int64_t x = x0; x < x1; ++x)
            setBit(row, static_cast<uint32_t>(x), bitAt(in, static_cast<uint32_t>(x - left)));
    }
    return addImage(std::move(out));
}

} // namespace

extern "C" IKHANDLE IKFileLoad(const char* path, int32_t page, int32_t, const char*, const char*, const char*)
{
    // guardedExport returns its first argument when the work throws, so 0 stands for every
    // failure; the unnamed arguments are ignored.
    return guardedExport(IKHANDLE{0}, [&] { return loadFile(path, page); });
}

extern "C" IKHANDLE IKResize(const IKRESIZEINFO* source, int32_t width, int32_t height, int32_t smooth, int32_t,
                             const char*, const char*, const char*)
{
    return guardedExport(IKHANDLE{0}, [&] { return resize(source, width, height, smooth); });
}

extern "C" IKHANDLE IKPasteImage(IKHANDLE source, IKHANDLE target, int32_t centerX, int32_t centerY, uint32_t, int32_t)
{
    return guardedExport(IKHANDLE{0}, [&] { return paste(source, target, centerX, centerY); });
}
