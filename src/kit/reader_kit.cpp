#include "kit/reader_kit.h"

#include <cctype>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "package/path_segments.h"

namespace skelvor {
namespace {

struct Unit {
    std::string_view name;
    double mm;
};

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
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    double number = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), number);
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

void write_picture(Writer& w, const std::string& image_dir, PictureConverter* pictures, std::string name,
                   double width_mm, Crop crop) {
    bool present = true;
    if (!image_dir.empty()) {
        std::error_code ec;
        present = std::filesystem::is_regular_file(std::filesystem::path(image_dir) / name, ec);
    }
    if (present && pictures != nullptr) {
        PreparedPicture prepared = pictures->prepare(name, width_mm);
        const bool native = prepared.file == name;
        if (prepared.ok)
            w.picture(prepared.file, true, true, native, prepared.width_px, prepared.height_px, crop);
        else
            w.picture(std::move(name), false, true, true, prepared.width_px, prepared.height_px);
        return;
    }
    const bool readable = includable_by_name(name);
    w.picture(std::move(name), readable, present, true, 0, 0, crop);
}

}  // namespace skelvor
