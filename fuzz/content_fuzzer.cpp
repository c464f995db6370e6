// The content translation: the input is a content.xml, parsed through the
// real callbacks into memory, once whole and once in small pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common.h"
#include "latex/output.h"
#include "latex/writer.h"
#include "odt/reader.h"

namespace {

struct Translation {
    skelvor::odt::ParseResult result;
    std::string latex;
};

Translation translate(std::string_view xml, std::size_t chunk) {
    skelvor::Output out;
    skelvor::Diagnostics diagnostics;
    skelvor::Writer writer(out, {}, diagnostics);
    skelvor::odt::Reader reader(writer, diagnostics);
    Translation t;
    t.result = reader.read(xml, chunk);
    // Whatever the document left open has been closed and written.
    skelvor::fuzz::check(out.depth() == 1, "an output layer is still open");
    t.latex = out.text();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view xml(reinterpret_cast<const char*>(data), size);
    Translation whole = translate(xml, 0);
    skelvor::fuzz::check(skelvor::fuzz::braces_balance(whole.latex), "the braces of the LaTeX do not balance");
    if (!whole.result.ok) return 0;
    // A well-formed document reads the same whatever pieces the parser gets.
    Translation pieces = translate(xml, 7);
    skelvor::fuzz::check(pieces.result.ok, "the document fails only in pieces");
    skelvor::fuzz::check(pieces.latex == whole.latex, "the LaTeX depends on how the document is cut");
    return 0;
}
