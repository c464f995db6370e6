// The picture libraries' side of conversion, built as the module
// skelvor-pictures.so: GraphicsMagick decodes rasters and WMF, librsvg and
// cairo draw SVG as PDF, libemf2svg turns EMF into SVG. The converter opens
// the module the first time a picture needs one of them.
#include "package/picture_codecs.h"
#include "package/picture_convert.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>
#include <magick/api.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace skelvor {
namespace {

// ---------------------------------------------------------------- GraphicsMagick

void quiet_handler(const ExceptionType, const char*, const char*) {}

// Pictures are handed over and taken back as bytes: GraphicsMagick opens
// nothing by name, and may never start a program or fetch a URL.
MagickPassFail confirm_access(const ConfirmAccessMode mode, const char*, ExceptionInfo*) {
    return mode == FileReadConfirmAccessMode || mode == FileWriteConfirmAccessMode ? MagickPass : MagickFail;
}

// GraphicsMagick draws a WMF picture's text with the fonts its font map
// names; the map it ships names them where Debian no longer keeps them.
// The module's own map (magick/type.mgk beside it) names the URW fonts
// where fonts-urw-base35 keeps them, and goes first in GraphicsMagick's
// search for its configuration files.
void use_own_font_map() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&use_own_font_map), &info) == 0 || info.dli_fname == nullptr) return;
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(info.dli_fname, ec).parent_path() / "magick";
    if (ec || !std::filesystem::is_regular_file(folder / "type.mgk", ec)) return;
    std::string path = folder.string();
    if (const char* before = std::getenv("MAGICK_CONFIGURE_PATH"); before != nullptr && *before != '\0') {
        path += ':';
        path += before;
    }
    setenv("MAGICK_CONFIGURE_PATH", path.c_str(), 1);
}

// The library, set up once for the process, with its limits.
struct MagickRuntime {
    MagickRuntime() {
        use_own_font_map();
        InitializeMagick(nullptr);
        SetErrorHandler(quiet_handler);
        SetWarningHandler(quiet_handler);
        MagickSetConfirmAccessHandler(confirm_access);
        SetMagickResourceLimit(PixelsResource, PictureConverter::kMaxPixels);
        SetMagickResourceLimit(WidthResource, 1 << 20);
        SetMagickResourceLimit(HeightResource, 1 << 20);
        SetMagickResourceLimit(MemoryResource, 2LL << 30);
        SetMagickResourceLimit(MapResource, 2LL << 30);
        SetMagickResourceLimit(DiskResource, 0);
        SetMagickResourceLimit(ReadResource, 1LL << 30);
        SetMagickResourceLimit(ThreadsResource, 1);
    }
    ~MagickRuntime() { DestroyMagick(); }
    MagickRuntime(const MagickRuntime&) = delete;
    MagickRuntime& operator=(const MagickRuntime&) = delete;
};

void start_magick() { static MagickRuntime runtime; }

struct ImageListDeleter {
    void operator()(Image* image) const { DestroyImageList(image); }
};
struct ImageInfoDeleter {
    void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct MagickMemoryDeleter {
    void operator()(void* p) const { MagickFree(p); }
};
using ImagePtr = std::unique_ptr<Image, ImageListDeleter>;
using ImageInfoPtr = std::unique_ptr<ImageInfo, ImageInfoDeleter>;
using MagickBlob = std::unique_ptr<void, MagickMemoryDeleter>;

class Exception {
public:
    Exception() { GetExceptionInfo(&info_); }
    ~Exception() { DestroyExceptionInfo(&info_); }
    Exception(const Exception&) = delete;
    Exception& operator=(const Exception&) = delete;
    ExceptionInfo* get() { return &info_; }
    bool failed() const { return info_.severity >= ErrorException; }

private:
    ExceptionInfo info_;
};

// Reading settings: the coder named, never one guessed from the bytes;
// the first frame only; `density` in dots per inch when not 0.
ImageInfoPtr reading_info(const char* coder, double density) {
    ImageInfoPtr info(CloneImageInfo(nullptr));
    std::snprintf(info->magick, sizeof info->magick, "%s", coder);
    std::snprintf(info->filename, sizeof info->filename, "%s:", coder);
    info->affirm = MagickTrue;
    info->subimage = 0;
    info->subrange = 1;
    if (density > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.3fx%.3f", density, density);
        CloneString(&info->density, text);
        info->units = PixelsPerInchResolution;
    }
    return info;
}

// Width and height from the picture's header, without decoding it.
bool magick_ping(std::string_view bytes, const char* coder, double density, long long& width, long long& height) {
    start_magick();
    ImageInfoPtr info = reading_info(coder, density);
    Exception error;
    ImagePtr image(PingBlob(info.get(), bytes.data(), bytes.size(), error.get()));
    if (!image || error.failed() || image->columns == 0 || image->rows == 0) return false;
    width = static_cast<long long>(image->columns);
    height = static_cast<long long>(image->rows);
    return true;
}

// The first frame of the picture as PNG bytes; false when it cannot be
// decoded.
bool magick_to_png(std::string_view bytes, const char* coder, double density, std::string& png, int& width,
                   int& height) {
    start_magick();
    ImageInfoPtr info = reading_info(coder, density);
    Exception error;
    ImagePtr image(BlobToImage(info.get(), bytes.data(), bytes.size(), error.get()));
    if (!image || error.failed() || image->columns == 0 || image->rows == 0) return false;
    if (image->next != nullptr) {
        DestroyImageList(image->next);
        image->next = nullptr;
    }
    if (image->colorspace == CMYKColorspace && !TransformColorspace(image.get(), RGBColorspace)) return false;
    ImageInfoPtr out(CloneImageInfo(nullptr));
    std::snprintf(out->magick, sizeof out->magick, "PNG");
    std::snprintf(image->magick, sizeof image->magick, "PNG");
    std::snprintf(out->filename, sizeof out->filename, "PNG:");
    std::snprintf(image->filename, sizeof image->filename, "PNG:");
    std::size_t length = 0;
    Exception write_error;
    MagickBlob blob(ImageToBlob(out.get(), image.get(), &length, write_error.get()));
    if (!blob || length == 0 || write_error.failed()) return false;
    png.assign(static_cast<const char*>(blob.get()), length);
    width = static_cast<int>(image->columns);
    height = static_cast<int>(image->rows);
    return true;
}

// ---------------------------------------------------------------- SVG to PDF

struct GObjectUnref {
    void operator()(gpointer p) const { g_object_unref(p); }
};
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using RsvgHandlePtr = std::unique_ptr<RsvgHandle, GObjectUnref>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;

cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Longest page side, in points (70 cm). Larger drawings are scaled down to
// it: the caller scales every picture to its frame anyway, and librsvg
// draws filters as pixels at the page's scale, which this keeps bounded.
constexpr double kMaxPagePt = 2000;

// The SVG drawn on one PDF page of its own size (CSS pixels at 96 per
// inch). Loaded from memory with no base address, so it can refer to no
// other file.
bool svg_to_pdf(std::string_view svg, std::string& pdf, double& width_px, double& height_px) {
    GError* raw_error = nullptr;
    RsvgHandlePtr handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &raw_error));
    GErrorPtr error(raw_error);
    if (!handle) return false;
    rsvg_handle_set_dpi(handle.get(), 96);
    double w = 0, h = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
        gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
        RsvgLength lw{}, lh{};
        RsvgRectangle box{};
        rsvg_handle_get_intrinsic_dimensions(handle.get(), &has_w, &lw, &has_h, &lh, &has_box, &box);
        if (has_box) {
            w = box.width;
            h = box.height;
        }
    }
    if (!(w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h))) return false;
    width_px = w;
    height_px = h;
    double scale = 72.0 / 96.0;
    double longest = std::max(w, h) * scale;
    if (longest > kMaxPagePt) scale *= kMaxPagePt / longest;
    double page_w = std::max(1.0, w * scale), page_h = std::max(1.0, h * scale);
    pdf.clear();
    SurfacePtr surface(cairo_pdf_surface_create_for_stream(append_bytes, &pdf, page_w, page_h));
    {
        CairoPtr cr(cairo_create(surface.get()));
        cairo_scale(cr.get(), scale, scale);
        RsvgRectangle viewport{0, 0, w, h};
        GError* render_raw = nullptr;
        gboolean drawn = rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &render_raw);
        GErrorPtr render_error(render_raw);
        if (!drawn || cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return false;
    }
    cairo_surface_finish(surface.get());
    return cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS && !pdf.empty();
}

// ---------------------------------------------------------------- EMF

struct CFree {
    void operator()(char* p) const { std::free(p); }
};

// The EMF as SVG text (libemf2svg draws both EMF and EMF+ records). No
// prefix on its elements: with one, libemf2svg ends a clip path's
// <svg:defs><svg:clipPath> unprefixed, and the SVG is not well formed.
bool emf_to_svg(std::string emf, std::string& svg) {
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* raw = nullptr;
    std::size_t length = 0;
    int status = emf2svg(emf.data(), emf.size(), &raw, &length, &options);
    std::unique_ptr<char, CFree> out(raw);
    if (status == 0 || !out || length == 0) return false;
    svg.assign(out.get(), length);
    return true;
}

constexpr PictureCodecs kCodecs{kPictureCodecsVersion, magick_ping, magick_to_png, svg_to_pdf, emf_to_svg};

}  // namespace
}  // namespace skelvor

extern "C" const skelvor::PictureCodecs* skelvor_picture_codecs() { return &skelvor::kCodecs; }
