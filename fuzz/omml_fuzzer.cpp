// The Office Math translation: the input is a fragment (an m:oMathPara or
// m:oMath), translated for display and inline.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common.h"
#include "formula/omml_reader.h"

// Translates the same bytes for display and then inline, each into its own string, and checks the
// wrapper and the nesting of both results. No flavour is consulted here, so even empty or
// malformed input must yield a whole environment and a pair of dollars.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using skelvor::formula::Layout;
    using skelvor::fuzz::check;
    std::string_view xml(reinterpret_cast<const char*>(data), size);

    std::string display;
    skelvor::formula::translate_omml(xml, Layout::display, display);
    const std::string_view begin = "\\begin{IEEEeqnarray}{rCl}\n";
    const std::string_view end = "\n\\end{IEEEeqnarray}\n";
    check(display.starts_with(begin) && display.ends_with(end), "the environment is not whole");
    skelvor::fuzz::check_nesting(display, "the braces and environments of the display formula do not nest");

    std::string inline_latex;
    skelvor::formula::translate_omml(xml, Layout::in_line, inline_latex);
    // The size test comes first because front() and back() are undefined on an empty string.
    check(inline_latex.size() >= 2 && inline_latex.front() == '$' && inline_latex.back() == '$',
          "the inline formula is not between dollars");
    // An ampersand is accepted only beside an array, whose columns need it, or an escaped one:
    // "$a&b$" fails, "$a\&b$" passes.
    check(inline_latex.find('&') == std::string::npos || inline_latex.find("\\begin{array}") != std::string::npos ||
              inline_latex.find("\\&") != std::string::npos,
          "the inline formula has an alignment");
    skelvor::fuzz::check_nesting(inline_latex, "the braces and environments of the inline formula do not nest");
    return 0;
}
