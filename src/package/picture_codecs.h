// What the picture libraries do for the converter, as a table of functions
// the module skelvor-pictures.so hands over. The libraries (GraphicsMagick,
// librsvg, cairo, libemf2svg) are large: the converter opens the module the
// first time a picture needs one of them, so a run whose pictures are all
// PNG, JPEG or PDF never loads them.
#pragma once

#include <string>
#include <string_view>

namespace skelvor {

// Raised whenever the table changes, so that a module left over from
// another build is refused rather than called wrongly.
inline constexpr int kPictureCodecsVersion = 1;

struct PictureCodecs {
    int version;
    // Width and height from the picture's header, without decoding it.
    // `coder` names the format ("GIF", "WMF"...); `density`, in dots per
    // inch, sets the scale of metafiles when not 0.
    bool (*ping)(std::string_view bytes, const char* coder, double density, long long& width, long long& height);
    // The first frame as PNG bytes; false when it cannot be decoded.
    bool (*to_png)(std::string_view bytes, const char* coder, double density, std::string& png, int& width,
                   int& height);
    // The SVG drawn on one PDF page of its own size, in CSS pixels at 96 per
    // inch; false when it cannot be drawn.
    bool (*svg_to_pdf)(std::string_view svg, std::string& pdf, double& width_px, double& height_px);
    // The EMF (with its EMF+ records) as SVG text.
    bool (*emf_to_svg)(std::string emf, std::string& svg);
};

}  // namespace skelvor

// The module's one entry point.
extern "C" const skelvor::PictureCodecs* skelvor_picture_codecs();
