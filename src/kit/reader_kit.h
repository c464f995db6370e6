// What both readers need alike and write once: lengths in millimetres with
// the one cap every length takes, the rule for the file names a picture
// may have, and the way a picture found in the package reaches the writer.
#pragma once

#include <string>
#include <string_view>

#include "latex/writer.h"
#include "package/picture_convert.h"

namespace skelvor {

// TeX's largest length is about 5.7 m: a length beyond this cap does not
// compile, and no page is that long.
constexpr double kLongestMm = 5000;

// `mm` when it is a length TeX can take, else 0 (no length).
inline double within_cap(double mm) { return mm > 0 && mm <= kLongestMm ? mm : 0; }

// A length as documents write it, a number and a unit (mm, cm, in, pt, pc,
// px; blanks around), in millimetres; a number without a unit is taken in
// `bare_unit`. 0 for what gives no length: a relative or unknown unit, a
// number that is not positive, a length past the cap.
double length_in_mm(std::string_view value, std::string_view bare_unit = "mm");
// The same for an attribute's value, which may be missing (nullptr: 0).
inline double length_in_mm(const char* value) { return value == nullptr ? 0 : length_in_mm(std::string_view(value)); }

// A picture's file name that cannot stand in an include line or would lead
// out of the image directory: empty, "." or "..", a parent folder, or a
// character TeX or the file system reads otherwise.
bool refused_picture_name(std::string_view name);

// Hands the writer the picture `name` (a file under `image_dir`, where
// pictures were copied; empty: every picture counts as copied), converted
// by `pictures` first when LaTeX cannot include it as it is (none: only
// PNG, JPEG and PDF are included), for a frame `width_mm` wide (0: the
// frame gives no width).
// `crop`: the shares the frame cuts off the picture's edges; or `clip`,
// lengths of the picture's own size, for a frame shown `width_mm` by
// `height_mm`.
void write_picture(Writer& w, const std::string& image_dir, PictureConverter* pictures, std::string name,
                   double width_mm, Crop crop = {}, ClipLengths clip = {}, double height_mm = 0);

// The shares `clip` cuts off a picture of `width_px` by `height_px` shown
// `width_mm` by `height_mm` once cut: the picture's own size (its pixels'
// size, which the file may not say) is the one that leaves the shown
// proportions, else 96 pixels an inch. None when that leaves nothing.
Crop crop_of(const ClipLengths& clip, double width_mm, double height_mm, int width_px, int height_px);

}  // namespace skelvor
