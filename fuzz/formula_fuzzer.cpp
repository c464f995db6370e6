// The formula translation: the input is a MathML document, translated for
// display and inline.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common.h"
#include "formula/formula.h"

// Translates the same bytes once for each layout and checks what must hold whatever they contain:
// the wrapper is whole, both calls report one flavour, and the groups nest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using skelvor::fuzz::check;
    // The view borrows the fuzzer's buffer and relies on size, as no terminating null is promised.
    std::string_view xml(reinterpret_cast<const char*>(data), size);

    std::string display;
    skelvor::FormulaFlavour flavour = skelvor::translate_mathml(xml, display);
    if (flavour == skelvor::FormulaFlavour::undetected) {
        check(display.empty(), "an undetected formula wrote LaTeX");
    } else {
        const std::string_view begin = "\\begin{IEEEeqnarray}{rCl}\n";
        const std::string_view end = "\n\\end{IEEEeqnarray}\n";
        // Prefix and suffix may overlap in one line feed, so an environment with nothing between
        // its two lines passes.
        check(display.starts_with(begin) && display.ends_with(end), "the environment is not whole");
    }

    std::string inline_latex;
    skelvor::FormulaFlavour inline_flavour = skelvor::translate_mathml_inline(xml, inline_latex);
    check(inline_flavour == flavour, "the two layouts detect different flavours");
    // The check above makes the display flavour stand for the inline one too.
    if (flavour != skelvor::FormulaFlavour::undetected) {
        // Without the size test a lone "$" would pass as both ends.
        check(inline_latex.size() >= 2 && inline_latex.front() == '$' && inline_latex.back() == '$',
              "the inline formula is not between dollars");
        skelvor::fuzz::check_nesting(display, "the braces and environments of the display formula do not nest");
        skelvor::fuzz::check_nesting(inline_latex, "the braces and environments of the inline formula do not nest");
    }
    return 0;
}
