/*
 * Turns written lengths into millimetres and passes pictures to the writer with their crop worked
 * out. A picture's file is looked up first, then prepared by the converter, whose pixel size lets
 * cut lengths become shares of the edges. Input that gives no usable result yields 0 or an empty
 * crop rather than an error.
 */
#include "kit/reader_kit.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "package/path_segments.h"

namespace skelvor {
namespace {

struct Unit {
    std::string_view name;
    double mm;
};

// Names match exactly, so "MM" or "em" finds no unit; pt is 1/72 inch here, not TeX's 1/72.27.
constexpr Unit kUnits[] = {
    {"mm", 1.0}, {"cm", 10.0}, {"in", 25.4}, {"pt", 25.4 / 72}, {"pc", 25.4 / 6}, {"px", 25.4 / 96},
};

std::string_view trimmed(std::string_view v) {
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    return v;
}

}  // namespace

double length_in_mm(std::string_view value, std::string_view bare_unit) {
    std::string_view v = trimmed(value);
    // from_chars takes no leading plus; "+2.5in" gives 2.5 * 25.4 = 63.5.
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double number = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
    // The negated test also turns away NaN.
    if (ec != std::errc() || !(number > 0) || number > 1e6) return 0;
    std::string_view unit = trimmed(std::string_view(end, static_cast<std::size_t>(v.data() + v.size() - end)));
    if (unit.empty()) unit = bare_unit;
    for (const Unit& u : kUnits) {
        if (unit == u.name) return within_cap(number * u.mm);
    }
    return 0;
}

bool refused_picture_name(std::string_view name) {
    return name.empty() || name == "." || name == ".." || name.find_first_of("\\{}%^#:") != std::string_view::npos ||
           has_parent_segment(name);
}

Crop crop_of(const ClipLengths& clip, double width_mm, double height_mm, int width_px, int height_px) {
    if (!clip.any() || width_px <= 0 || height_px <= 0) return {};
    const double pw = width_px;
    const double ph = height_px;
    // Millimetres a pixel: shown width over shown height equals the cut
    // picture's, (k pw - l - r) / (k ph - t - b).
    double k = 25.4 / 96;
    // Divisor of that equation solved for k. 400 by 300 pixels shown 80 by 75 mm with 20 mm cut at
    // the left: -1500 / -6000 = 0.25, so the left share is 20 / 100 = 0.2. Near zero the
    // proportions do not determine k, and the default stays.
    const double across = width_mm * ph - height_mm * pw;
    if (width_mm > 0 && height_mm > 0 && std::fabs(across) > 1e-3 * width_mm * ph) {
        const double solved = (width_mm * (clip.top + clip.bottom) - height_mm * (clip.left + clip.right)) / across;
        // Accepts only sizes between 30 and 1200 pixels an inch.
        if (solved > 25.4 / 1200 && solved < 25.4 / 30) k = solved;
    }
    const double w = k * pw;
    const double h = k * ph;
    Crop crop{clip.left / w, clip.top / h, clip.right / w, clip.bottom / h};
    if (crop.left + crop.right >= 0.95 || crop.top + crop.bottom >= 0.95) return {};
    return crop;
}

void write_picture(Writer& w, const std::string& image_dir, PictureConverter* pictures, std::string name,
                   double width_mm, Crop crop, ClipLengths clip, double height_mm) {
    bool present = true;
    if (!image_dir.empty()) {
        // With an error code, a failed lookup counts as a missing file instead of throwing.
        std::error_code ec;
        present = std::filesystem::is_regular_file(std::filesystem::path(image_dir) / name, ec);
    }
    if (present && pictures != nullptr) {
        PreparedPicture prepared = pictures->prepare(name, width_mm);
        const bool native = prepared.file == name;
        // Has to follow prepare(), which supplies the pixel size; a clip replaces any crop passed
        // in.
        if (clip.any()) crop = crop_of(clip, width_mm, height_mm, prepared.width_px, prepared.height_px);
        if (prepared.ok)
            w.picture(prepared.file, true, true, native, prepared.width_px, prepared.height_px, crop);
        else
            w.picture(std::move(name), false, true, true, prepared.width_px, prepared.height_px);
        return;
    }
    // Asked before the call below, whose argument moves the name away.
    const bool readable = includable_by_name(name);
    w.picture(std::move(name), readable, present, true, 0, 0, crop);
}

}  // namespace skelvor
