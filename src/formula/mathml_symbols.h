// What MathML characters and names become in LaTeX where the character map
// of the escaping is not enough: delimiters, accents, operator names.
#pragma once

#include <cstddef>
#include <string_view>

namespace skelvor::formula {

enum class FenceSide : unsigned char { open, close, either };

struct Fence {
    std::string_view text;       // the operator's text
    std::string_view delimiter;  // after \left or \right, or standing alone
    FenceSide side;
};

// The delimiter an operator's text stands for, or nullptr.
const Fence* fence_for(std::string_view text);
// "\\langle" needs a blank before a following letter; "(" does not.
bool ends_in_letter(std::string_view latex);

// The accent command ("\\hat") for a character over or under a base, or nullptr.
std::string_view over_accent(std::string_view text);
std::string_view under_accent(std::string_view text);

// "\\sin" for "sin" and the other operator names LaTeX knows, or empty.
std::string_view function_command(std::string_view name);
// Operators whose limits LaTeX sets above and below in display: the big
// sums, products, unions and the like, and lim, max, min...
bool takes_limits(std::string_view text);

// The font command for a mathvariant value; empty for the default font.
std::string_view variant_command(std::string_view mathvariant);

std::size_t code_point_count(std::string_view utf8);

}  // namespace skelvor::formula
