// Pictures pdflatex can include: PNG, JPEG and PDF under a lower-case
// extension it recognises. Every other picture in the image directory is
// converted beside the original (rasters to PNG, SVG and EMF to PDF, WMF to
// a 300 dpi PNG), or reported as one that cannot be included.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "package/picture_module.h"

namespace skelvor {

// Whether the name alone says pdflatex includes the file: .png, .jpg,
// .jpeg or .pdf in any case. For pictures no converter has looked at.
bool includable_by_name(std::string_view name);

struct PreparedPicture {
    bool ok = false;                  // false: nothing to include; write a placeholder
    std::string file;                 // name under the image directory to include (ok only)
    std::string problem;              // when !ok: why, as the tail of one console line
    int width_px = 0, height_px = 0;  // the picture's size when known, also when !ok
};

class PictureConverter {
public:
    // Largest picture decoded or included, in pixels.
    static constexpr long long kMaxPixels = 100'000'000;
    // Largest file read whole to convert it.
    static constexpr std::size_t kMaxFileSize = 256u << 20;

    // Pictures in other formats than PNG, JPEG and PDF are converted by the
    // picture module, looked for at `modules` in order and opened when the
    // first of them comes.
    explicit PictureConverter(std::string image_dir, std::vector<std::string> modules = default_picture_modules());

    // Makes the picture `name` (relative to the image directory, with '/'
    // between folders) includable. `width_mm` is the width it is shown at,
    // 0 or less when unknown; it sets the resolution of metafiles drawn as
    // pixels. A name is prepared once: later calls return the first answer
    // whatever the width.
    PreparedPicture prepare(const std::string& name, double width_mm);

    // Why the picture module could not be opened; empty when it was, or
    // when no picture needed it.
    const std::string& module_problem() const { return module_.problem(); }

    // Files this converter has written (converted or renamed copies).
    std::size_t files_written() const { return files_written_; }

private:
    PreparedPicture convert(const std::string& name, double width_mm);
    // A name beside `name` with the extension `ext` that is free in the
    // directory, or one this converter wrote.
    std::string free_name(const std::string& name, const std::string& ext) const;
    bool write_file(const std::string& name, const std::string& bytes);
    bool copy_file(const std::string& from, const std::string& to);

    std::string dir_;
    std::map<std::string, PreparedPicture> done_;
    std::map<std::string, std::string> written_;  // file written -> the name it came from
    std::size_t files_written_ = 0;
    PictureModule module_;
};

}  // namespace skelvor
