#include "driver/run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "docx/reader.h"
#include "driver/arguments.h"
#include "latex/escape.h"
#include "latex/writer.h"
#include "odt/reader.h"
#include "package/package.h"
#include "package/picture_convert.h"
#include "package/search.h"

namespace skelvor {
namespace {

constexpr const char* kPreamble =
    "\\documentclass{report}\n\n\\usepackage[%s]{inputenc}\n%s\\usepackage{graphicx}\n\\usepackage{float}\n"
    "\\usepackage{textcomp}\n\\usepackage[retainorgcmds]{IEEEtrantools}\n\\usepackage[%s]{babel}\n%s\n"
    "\\begin{document}\n\n%s";

// Scripts the fixed preamble has no font for get one, in documents whose
// text holds them: Cyrillic through the T2A encoding (OT1 stays the
// default), Chinese and Japanese through the CJK package.
constexpr const char* kCyrillicPackage = "\\usepackage[T2A,OT1]{fontenc}\n";
constexpr const char* kCjkPackage = "\\usepackage{CJKutf8}\n";
constexpr const char* kCjkBegin = "\\begin{CJK}{UTF8}{gbsn}\n\n";
constexpr const char* kCjkEnd = "\\end{CJK}\n";

// Links need hyperref, loaded last as it asks, without the boxes it would
// draw around them: the document's character styles give links their look.
constexpr const char* kLinkPackage = "\\usepackage[hidelinks]{hyperref}\n";

enum Script : unsigned { kCyrillic = 1, kCjk = 2 };


// The scripts the text of the parts holds that need fonts of their own.
// Both packages read UTF-8 only.
unsigned scripts_of(const char* enc, std::initializer_list<std::string_view> parts) {
    if (std::string_view(enc) != "utf8") return 0;
    static constexpr CharacterQuery kQueries[] = {{cyrillic_character, 0xD0, 0xD3}, {cjk_character, 0xE3, 0xEF}};
    unsigned found = 0;
    for (std::string_view xml : parts) found |= text_holds(xml, kQueries);
    return found;
}

// Makes sure the output directory exists, creating one level if missing.
bool prepare_output_directory(const char* path) {
    DIR* dir = ::opendir(path);
    int probe_error = dir == nullptr ? errno : 0;
    if (dir != nullptr) ::closedir(dir);
    if (probe_error == ENOENT) {
        std::printf("  !! Output Directory does not exist, creating...\n");
        std::fflush(stdout);
        if (::mkdir(path, 0755) != 0) {
            std::fprintf(stderr, "  !! Unable to create output directory: %s\n", std::strerror(errno));
            return false;
        }
    }
    std::printf("  >> Output Directory OK\n");
    return true;
}

// A password-protected document stores content.xml encrypted; the manifest
// says so with encryption data in the entry's file-entry element.
bool content_encrypted(zip_t* archive) {
    EntryData data;
    std::string error;
    if (!has_entry(archive, "META-INF/manifest.xml") ||
        read_entry(archive, "META-INF/manifest.xml", data, error) != ReadStatus::ok) {
        return false;
    }
    std::string_view manifest = data.view();
    std::size_t at = manifest.find("manifest:full-path=\"content.xml\"");
    if (at == std::string_view::npos) return false;
    std::size_t start = manifest.rfind('<', at);
    std::size_t end = manifest.find("file-entry>", at);
    std::size_t self_closed = manifest.find("/>", at);
    if (start == std::string_view::npos) return false;
    if (self_closed != std::string_view::npos && self_closed < manifest.find('>', at) + 1) return false;
    std::string_view entry = manifest.substr(start, (end == std::string_view::npos ? manifest.size() : end) - start);
    return entry.find("encryption-data") != std::string_view::npos;
}

// Whether the mimetype entry names an OpenDocument format.
bool opendocument_package(zip_t* archive) {
    EntryData mimetype;
    std::string error;
    if (!has_entry(archive, "mimetype") || read_entry(archive, "mimetype", mimetype, error, 256) != ReadStatus::ok) {
        return false;
    }
    return mimetype.view().starts_with("application/vnd.oasis.opendocument");
}

// The content of an OpenDocument package that holds none (a template with
// styles only): a document with an empty body.
void empty_content(EntryData& content) {
    constexpr std::string_view kEmpty =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";
    content.bytes = std::make_unique<char[]>(kEmpty.size());
    kEmpty.copy(content.bytes.get(), kEmpty.size());
    content.size = content.capacity = kEmpty.size();
}

// Reads the document's body: content.xml, or the main part of a Word
// package; an OpenDocument package without content.xml has an empty body,
// and a package with neither names word/document.xml.
bool read_content(zip_t* archive, const char* name, EntryData& content, const EntryPlace& place) {
    if (content_encrypted(archive)) {
        std::fprintf(stderr, "  !! Unable to open content.xml: the document is encrypted (password protected)\n");
        return false;
    }
    std::string error;
    ReadStatus status = read_entry(archive, name, content, error, kMaxEntrySize, place);
    if (status == ReadStatus::cannot_open && !has_entry(archive, name) && std::strcmp(name, "content.xml") == 0) {
        if (opendocument_package(archive)) {
            std::fprintf(stderr, "  !! The package has no content.xml: its body is empty\n");
            empty_content(content);
            return true;
        }
        if (has_entry(archive, "word/document.xml")) {
            name = "word/document.xml";
            status = read_entry(archive, name, content, error, kMaxEntrySize, place);
        }
    }
    switch (status) {
    case ReadStatus::ok:
        return true;
    case ReadStatus::cannot_open:
        std::fprintf(stderr, "  !! Unable to open %s: %s\n", name, error.c_str());
        return false;
    case ReadStatus::too_large:
        std::fprintf(stderr, "  !! Content too large: %s exceeds %llu bytes\n", name,
                     static_cast<unsigned long long>(kMaxEntrySize));
        return false;
    case ReadStatus::no_memory:
        std::fprintf(stderr, "  !! Not enough memory for %s\n", name);
        return false;
    case ReadStatus::short_read:
        std::fprintf(stderr, "  !! Content fragmented\n");
        return false;
    }
    return false;
}

void learn_styles_document(zip_t* archive, odt::Reader& reader) {
    EntryData styles;
    std::string error;
    if (!has_entry(archive, "styles.xml")) return;
    if (read_entry(archive, "styles.xml", styles, error) == ReadStatus::ok) reader.learn_shared_styles(styles.view());
}

void print(const Diagnostics& d) {
    for (const Diagnostics::Line& line : d.lines) {
        std::fputs(line.text.c_str(), line.problem ? stderr : stdout);
        std::fputc('\n', line.problem ? stderr : stdout);
    }
}

int convert(StringNode* args, const char* in, const char* out) {
    const char* enc = setting_value(args, "enc");
    const char* babel = setting_value(args, "babel");
    std::printf("  >> Processing: %s to Directory: %s\n", in, out);
    if (!prepare_output_directory(out)) return -1;
    std::string image_dir = std::string(out) + "/img";
    ::mkdir(image_dir.c_str(), 0755);
    std::printf("  >> Image Directory OK\n");

    int code = 0;
    Archive archive(zip_open(in, ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::fprintf(stderr, "  !! Unable to open ODT file: %s\n", zip_error_strerror(&error));
        zip_error_fini(&error);
        return -1;
    }
    std::printf("  >> Document file OK\n");
    std::fflush(stdout);
    extract_prefixed(archive.get(), "Pictures/", image_dir);

    // A Word package names its main part in the package relationships.
    std::optional<std::string> word_part;
    if (!has_entry(archive.get(), "content.xml")) word_part = docx::main_document(archive.get());
    docx::Sources word;
    if (word_part) {
        word = docx::load_sources(archive.get(), *word_part, image_dir);
        docx::extract_pictures(archive.get(), word.relationships, image_dir);
    }

    // The body is read into the parser's input buffer, which it parses
    // where it stands; else into memory of its own, which the parser copies.
    ParserPtr parser = word_part ? docx::Reader::make_parser() : odt::Reader::make_parser();
    const EntryPlace place = [&parser](std::size_t size) { return parser ? input_buffer(parser.get(), size) : nullptr; };
    EntryData content;
    if (!read_content(archive.get(), word_part ? word_part->c_str() : "content.xml", content, place)) return -1;
    const bool in_buffer = content.placed != nullptr;

    std::string tex_path = std::string(out) + "/main.tex";
    File tex(std::fopen(tex_path.c_str(), "w"));
    if (!tex) {
        std::fprintf(stderr, "  !! Unable to open main tex output file: %s\n", std::strerror(errno));
        return -1;
    }
    if (enc == nullptr) enc = "utf8";
    const unsigned scripts = scripts_of(enc, {content.view(), word.footnotes_xml, word.endnotes_xml});
    const bool cyrillic = (scripts & kCyrillic) != 0;
    const bool cjk = (scripts & kCjk) != 0;
    const bool links =
        holds_links(content.view()) || holds_links(word.footnotes_xml) || holds_links(word.endnotes_xml);
    const std::string packages = std::string(cyrillic ? kCyrillicPackage : "") + (cjk ? kCjkPackage : "");
    std::fprintf(tex.get(), kPreamble, enc, packages.c_str(), babel != nullptr ? babel : "english",
                 links ? kLinkPackage : "", cjk ? kCjkBegin : "");

    Output output(tex.get());
    Settings settings;
    const char* float_pos = setting_value(args, "floatpos");
    settings.float_pos = float_pos != nullptr ? float_pos : "H";
    settings.column_width = numeric_setting(args, "tablecolwidth", 200, 30);
    settings.column_width_given = setting_value(args, "tablecolwidth") != nullptr;
    settings.caption_offset = numeric_setting(args, "captionoffset", 128, 2);
    settings.cjk = cjk;
    settings.cyrillic = cyrillic;
    settings.links = links;
    Diagnostics diagnostics;
    Writer writer(output, std::move(settings), diagnostics);
    PictureConverter pictures(image_dir);
    bool parsed_ok = true;
    int error_code = 0;
    std::string error_text;
    if (word_part) {
        word.pictures = &pictures;
        docx::Reader reader(writer, diagnostics, std::move(word));
        docx::ParseResult parsed =
            in_buffer ? reader.read_buffered(std::move(parser), content.view()) : reader.read(content.view());
        parsed_ok = parsed.ok;
        error_code = parsed.error_code;
        error_text = std::move(parsed.error_text);
    } else {
        odt::Reader reader(writer, diagnostics, {archive.get(), image_dir, &pictures});
        learn_styles_document(archive.get(), reader);
        odt::ParseResult parsed =
            in_buffer ? reader.read_buffered(std::move(parser), content.view()) : reader.read(content.view());
        parsed_ok = parsed.ok;
        error_code = parsed.error_code;
        error_text = std::move(parsed.error_text);
    }
    if (!pictures.module_problem().empty()) {
        diagnostics.problem("  !! " + pictures.module_problem() + ": pictures that need converting are placeholders");
    }
    print(diagnostics);
    if (!parsed_ok) std::fprintf(stderr, "  !! Parse Failed: %d %s\n", error_code, error_text.c_str());
    if (diagnostics.unmapped > 0) {
        std::fprintf(stderr, "  !! %zu characters had no LaTeX form and were replaced\n", diagnostics.unmapped);
    }
    std::printf("  >> Done\n");
    // pdflatex makes no PDF of a document without a single box.
    if (output.blank()) output.write("\\mbox{}\n");
    if (diagnostics.dotless) output.write(kDotlessLettersReadBack);
    if (cjk) output.write(kCjkEnd);
    output.write("\\end{document}\n");
    if (!output.flush() || std::fflush(tex.get()) != 0) {
        std::fprintf(stderr, "  !! Unable to write main tex output file: %s\n", std::strerror(errno));
    }
    return 0;
}

}  // namespace

int run(int argc, const char* const* argv) {
    StringList args = string_list_new();
    parse_arguments(argc, argv, args.get());
    print_banner();
    const char* program = args->next && args->next->text ? args->next->text->c_str() : "";
    if (argc <= 2) {
        print_usage(program);
        return -1;
    }
    const char* in = setting_value(args.get(), "in");
    const char* out = setting_value(args.get(), "out");
    if (in == nullptr || out == nullptr) {
        print_usage(program);
        return -1;
    }
    int status = convert(args.get(), in, out);
    std::fflush(stdout);
    return status;
}

}  // namespace skelvor
