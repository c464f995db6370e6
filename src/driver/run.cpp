#include "driver/run.h"

#include <sys/stat.h>
#include <unistd.h>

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
#include "package/body.h"
#include "package/package.h"
#include "package/picture_convert.h"
#include "package/search.h"

namespace skelvor {
namespace {

constexpr const char* kPreamble =
    "\\documentclass{report}\n\n\\usepackage[%s]{inputenc}\n%s\\usepackage{graphicx}\n\\usepackage{float}\n"
    "\\usepackage{textcomp}\n\\usepackage[retainorgcmds]{IEEEtrantools}\n\\usepackage[%s]{babel}\n%s\n"
    "\\begin{document}\n\n%s";

// Packages the body asks for, after the fixed ones.
std::string needed_packages(const Needs& needs) {
    std::string lines;
    if (needs.ulem) lines += "\\usepackage[normalem]{ulem}\n";
    if (needs.capt_of) lines += "\\usepackage{capt-of}\n";
    return lines;
}

// Appends what `from` holds to `to`; false on a read or write error.
bool append_file(std::FILE* from, std::FILE* to) {
    if (std::fseek(from, 0, SEEK_SET) != 0) return false;
    constexpr std::size_t kPiece = 1 << 20;
    const auto buffer = std::make_unique<char[]>(kPiece);
    std::size_t n = 0;
    while ((n = std::fread(buffer.get(), 1, kPiece, from)) > 0) {
        if (std::fwrite(buffer.get(), 1, n, to) != n) return false;
    }
    return std::ferror(from) == 0;
}

// Scripts the fixed preamble has no font for get one, in documents whose
// text holds them: Cyrillic through the T2A encoding (OT1 stays the
// default), Chinese and Japanese through the CJK package.
constexpr const char* kCyrillicPackage = "\\usepackage[T2A,OT1]{fontenc}\n";
constexpr const char* kCjkPackage = "\\usepackage{CJKutf8}\n";
constexpr const char* kCjkBegin = "\\begin{CJK}{UTF8}{gbsn}\n\n";
constexpr const char* kCjkEnd = "\\end{CJK}\n";

enum Script : unsigned { kCyrillic = 1, kCjk = 2 };

// The characters looked for, in the order of Script's bits.
constexpr CharacterQuery kScriptQueries[] = {{cyrillic_character, 0xD0, 0xD3}, {cjk_character, 0xE3, 0xEF}};

// The scripts the text of the parts holds that need fonts of their own.
// Both packages read UTF-8 only.
unsigned scripts_of(const char* enc, std::initializer_list<std::string_view> parts) {
    if (std::string_view(enc) != "utf8") return 0;
    unsigned found = 0;
    for (std::string_view xml : parts) found |= text_holds(xml, kScriptQueries);
    return found;
}

// Makes sure the output directory exists, creating one level if missing,
// and that files can be made in it: a path that names something else, or
// a directory the program may not write, ends the run here.
bool prepare_output_directory(const char* path) {
    struct stat status {};
    int problem = 0;
    if (::stat(path, &status) != 0 || (S_ISDIR(status.st_mode) && ::access(path, W_OK | X_OK) != 0)) {
        problem = errno;
    } else if (!S_ISDIR(status.st_mode)) {
        problem = ENOTDIR;
    }
    if (problem == ENOENT) {
        std::printf("  !! Output Directory does not exist, creating...\n");
        std::fflush(stdout);
        if (::mkdir(path, 0755) != 0) {
            std::fprintf(stderr, "  !! Unable to create output directory: %s\n", std::strerror(errno));
            return false;
        }
    } else if (problem != 0) {
        std::fprintf(stderr, "  !! Unable to write to output directory: %s\n", std::strerror(problem));
        return false;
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
constexpr std::string_view kEmptyContent =
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\"/>";

// Opens the document's body: content.xml, or the main part of a Word
// package; an OpenDocument package without content.xml has an empty body,
// and a package with neither names word/document.xml. Nothing when it
// cannot be opened: the console says why.
std::unique_ptr<Body> open_content(zip_t* archive, const char* name) {
    if (content_encrypted(archive)) {
        std::fprintf(stderr, "  !! Unable to open content.xml: the document is encrypted (password protected)\n");
        return nullptr;
    }
    std::string error;
    auto entry = std::make_unique<EntryBody>();
    ReadStatus status = entry->open(archive, name, error);
    if (status == ReadStatus::cannot_open && !has_entry(archive, name) && std::strcmp(name, "content.xml") == 0) {
        if (opendocument_package(archive)) {
            std::fprintf(stderr, "  !! The package has no content.xml: its body is empty\n");
            return std::make_unique<TextBody>(kEmptyContent);
        }
        if (has_entry(archive, "word/document.xml")) {
            name = "word/document.xml";
            status = entry->open(archive, name, error);
        }
    }
    switch (status) {
    case ReadStatus::ok:
        return entry;
    case ReadStatus::cannot_open:
        std::fprintf(stderr, "  !! Unable to open %s: %s\n", name, error.c_str());
        return nullptr;
    case ReadStatus::too_large:
        std::fprintf(stderr, "  !! Content too large: %s exceeds %llu bytes\n", name,
                     static_cast<unsigned long long>(kMaxEntrySize));
        return nullptr;
    case ReadStatus::no_memory:
    case ReadStatus::short_read:
        break;
    }
    std::fprintf(stderr, "  !! Content fragmented\n");
    return nullptr;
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
    std::fflush(stdout);
    // The package is opened before any directory is made, so that a run
    // on a missing or damaged package leaves nothing behind.
    int code = 0;
    Archive archive(zip_open(in, ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::fprintf(stderr, "  !! Unable to open ODT file: %s\n", zip_error_strerror(&error));
        zip_error_fini(&error);
        return -1;
    }
    if (!prepare_output_directory(out)) return -1;
    std::string image_dir = std::string(out) + "/img";
    ::mkdir(image_dir.c_str(), 0755);
    std::printf("  >> Image Directory OK\n");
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

    std::unique_ptr<Body> body = open_content(archive.get(), word_part ? word_part->c_str() : "content.xml");
    if (!body) return -1;
    // One look over the body before anything is written: that it reads to
    // its end, which scripts its text holds, and what the reader must know
    // before it parses. The body is then read again as it is parsed.
    if (enc == nullptr) enc = "utf8";
    const bool utf8 = std::string_view(enc) == "utf8";
    TextLook script_look(kScriptQueries);
    odt::BodyLook odt_look;
    docx::BodyLook word_look;
    const bool whole = look_through(*body, [&](std::string_view piece) {
        if (utf8) script_look.look(piece);
        if (word_part) {
            word_look.look(piece);
        } else {
            odt_look.look(piece);
        }
        return true;
    });
    if (!whole) {
        std::fprintf(stderr, "  !! Content fragmented\n");
        return -1;
    }

    std::string tex_path = std::string(out) + "/main.tex";
    File tex(std::fopen(tex_path.c_str(), "w"));
    if (!tex) {
        std::fprintf(stderr, "  !! Unable to open main tex output file: %s\n", std::strerror(errno));
        return -1;
    }
    // The body is written first, to a file of its own: the preamble, written
    // once the body is, loads what the body turned out to need.
    File scratch(std::tmpfile());
    if (!scratch) {
        std::fprintf(stderr, "  !! Unable to open main tex output file: %s\n", std::strerror(errno));
        return -1;
    }
    const unsigned scripts = script_look.found() | scripts_of(enc, {word.footnotes_xml, word.endnotes_xml});
    const bool cyrillic = (scripts & kCyrillic) != 0;
    const bool cjk = (scripts & kCjk) != 0;

    Output output(scratch.get());
    Settings settings;
    const char* float_pos = setting_value(args, "floatpos");
    settings.float_pos = float_pos != nullptr ? float_pos : "H";
    settings.column_width = numeric_setting(args, "tablecolwidth", 200, 30);
    settings.column_width_given = setting_value(args, "tablecolwidth") != nullptr;
    settings.caption_offset = numeric_setting(args, "captionoffset", 128, 2);
    settings.cjk = cjk;
    settings.cyrillic = cyrillic;
    Diagnostics diagnostics;
    Writer writer(output, std::move(settings), diagnostics);
    PictureConverter pictures(image_dir);
    bool parsed_ok = true;
    int error_code = 0;
    std::string error_text;
    if (word_part) {
        word.pictures = &pictures;
        docx::Reader reader(writer, diagnostics, std::move(word));
        docx::ParseResult parsed = reader.read_body(docx::Reader::make_parser(), *body, &word_look);
        parsed_ok = parsed.ok;
        error_code = parsed.error_code;
        error_text = std::move(parsed.error_text);
    } else {
        odt::Reader reader(writer, diagnostics, {archive.get(), image_dir, &pictures});
        learn_styles_document(archive.get(), reader);
        odt::ParseResult parsed = reader.read_body(odt::Reader::make_parser(), *body, &odt_look);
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
    const std::string packages = std::string(cyrillic ? kCyrillicPackage : "") + (cjk ? kCjkPackage : "");
    std::fprintf(tex.get(), kPreamble, enc, packages.c_str(), babel != nullptr ? babel : "english",
                 needed_packages(writer.needs()).c_str(), cjk ? kCjkBegin : "");
    if (!output.flush() || !append_file(scratch.get(), tex.get()) || std::fflush(tex.get()) != 0) {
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
