// Single-file documents: the input is written to a file and read as the
// program reads one. As a Flat OPC file it is indexed and every part read
// whole and copied out, into a folder of its own under names the package
// gives, none outside it; as a flat OpenDocument file it is translated
// through the real callbacks, its pictures decoded into a folder of their
// own, once whole and once in small pieces.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common.h"
#include "latex/output.h"
#include "latex/writer.h"
#include "odt/reader.h"
#include "package/flat.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process's own, emptied before each input.
const fs::path& work() {
    static const fs::path dir = fs::temp_directory_path() / ("skelvor-flat-fuzz-" + std::to_string(::getpid()));
    return dir;
}

skelvor::fuzz::Translation translate(std::string_view xml, std::size_t chunk) {
    skelvor::Output out;
    skelvor::Diagnostics diagnostics;
    skelvor::Settings settings;
    skelvor::Writer writer(out, settings, diagnostics);
    const std::string img = (work() / "img").string();
    fs::remove_all(img);
    fs::create_directories(img);
    skelvor::odt::Sources sources;
    sources.image_dir = img;
    sources.flat = true;
    skelvor::odt::Reader reader(writer, diagnostics, sources);
    skelvor::fuzz::Translation t;
    t.ok = (chunk == 0 ? skelvor::read_as_body(reader, xml) : reader.read(xml, chunk)).ok;
    t.latex = skelvor::fuzz::finished(out);
    // Pictures have names of the reader's own.
    for (const auto& e : fs::directory_iterator(img)) {
        const std::string name = e.path().filename().string();
        skelvor::fuzz::check(name.starts_with("picture-") && name.find('/') == std::string::npos,
                             "a picture with a name not of the reader's own");
    }
    return t;
}

void read_package(const std::string& path) {
    skelvor::FlatPackage package;
    std::string error;
    skelvor::Diagnostics d;
    if (!package.open(path.c_str(), error, d)) return;
    const fs::path out = work() / "parts";
    fs::remove_all(out);
    fs::create_directories(out);
    int copied = 0;
    for (const std::string& name : package.names()) {
        skelvor::fuzz::check(skelvor::flat_part_name("/" + name) == name, "a part under a name refused");
        skelvor::EntryData data;
        if (package.read(name, data, error, 1 << 20) == skelvor::ReadStatus::ok) {
            skelvor::fuzz::check(data.size <= (1 << 20), "a part larger than its limit");
        }
        // Copied as the Word reader copies pictures: under the last segment.
        const std::string file = name.substr(name.rfind('/') + 1);
        if (package.extract(name, (out / ("p" + std::to_string(copied++) + "-" + file)).string(), d) == 0) {
            skelvor::fuzz::check(fs::exists(out / ("p" + std::to_string(copied - 1) + "-" + file)), "a copy not made");
        }
    }
    for (const auto& e : fs::recursive_directory_iterator(work())) {
        const fs::path relative = fs::relative(e.path(), work());
        skelvor::fuzz::check(!relative.empty() && *relative.begin() != "..", "a file outside the folder");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    fs::create_directories(work());
    const std::string path = (work() / "input.xml").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(input.data(), static_cast<std::streamsize>(size));
    switch (skelvor::flat_kind(path.c_str())) {
    case skelvor::FlatKind::opc: read_package(path); break;
    case skelvor::FlatKind::opendocument:
    case skelvor::FlatKind::none: skelvor::fuzz::check_reader(input, translate); break;
    }
    return 0;
}
