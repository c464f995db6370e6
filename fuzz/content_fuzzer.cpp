// The content translation: the input is a content.xml, parsed through the
// real callbacks into memory, once whole and once in small pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common.h"
#include "latex/output.h"
#include "latex/writer.h"
#include "package/search.h"
#include "odt/reader.h"

namespace {

skelvor::fuzz::Translation translate(std::string_view xml, std::size_t chunk) {
    skelvor::Output out;
    skelvor::Diagnostics diagnostics;
    skelvor::Settings settings;
    skelvor::Writer writer(out, settings, diagnostics);
    skelvor::odt::Reader reader(writer, diagnostics);
    skelvor::fuzz::Translation t;
    // As the program reads a body: in pieces, in the parser's buffer.
    t.ok = (chunk == 0 ? skelvor::read_as_body(reader, xml) : reader.read(xml, chunk)).ok;
    t.latex = skelvor::fuzz::finished(out);
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    skelvor::fuzz::check_reader(std::string_view(reinterpret_cast<const char*>(data), size), translate);
    return 0;
}
