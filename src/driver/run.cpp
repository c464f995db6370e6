#include "driver/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "docx/parts.h"
#include "docx/reader.h"
#include "driver/arguments.h"
#include "driver/inputs.h"
#include "driver/lost.h"
#include "latex/escape.h"
#include "latex/languages.h"
#include "latex/writer.h"
#include "odt/reader.h"
#include "package/body.h"
#include "package/flat.h"
#include "package/metadata.h"
#include "package/package.h"
#include "package/picture_convert.h"
#include "package/search.h"
#include "package/xml.h"

namespace skelvor {
namespace {

constexpr const char* kPreamble =
    "\\documentclass%s{report}\n\n\\usepackage[%s]{inputenc}\n%s\\usepackage{graphicx}\n\\usepackage{float}\n"
    "\\usepackage{textcomp}\n\\usepackage[retainorgcmds]{IEEEtrantools}\n\\usepackage[%s%s]{babel}\n%s%s\n"
    "\\begin{document}\n\n%s";

// The table of contents' fonts where the document's contents styles add
// to LaTeX's: tocloft's commands for the chapter, section and subsection
// entries and their page numbers.
std::string contents_look(const ContentsLook& look) {
    static constexpr const char* kLevels[] = {"chap", "sec", "subsec"};
    std::string lines;
    for (std::size_t level = 0; level < look.size(); ++level) {
        const int bits = look[level];
        if (bits == 0) continue;
        std::string fonts = level == 0 || (bits & STYLE_BOLD) ? "\\bfseries" : "";
        if (bits & STYLE_SMALL_CAPS)
            fonts += "\\scshape";  // the fonts have no italic small capitals
        else if (bits & STYLE_ITALIC)
            fonts += "\\itshape";
        for (const char* part : {"", "page"})
            lines += std::string("\\renewcommand{\\cft") + kLevels[level] + part + "font}{" + fonts + "}\n";
    }
    return lines.empty() ? lines : "\\usepackage[titles]{tocloft}\n" + lines;
}

constexpr const char* kLeftToRightCaptions =
    "\\makeatletter\n"
    "\\long\\def\\@makecaption#1#2{\\vskip\\abovecaptionskip\\sbox\\@tempboxa{#1: #2}%\n"
    "  \\ifdim\\wd\\@tempboxa>\\hsize #1: #2\\par\\else\\global\\@minipagefalse"
    "\\hb@xt@\\hsize{\\hfil\\box\\@tempboxa\\hfil}\\fi\n"
    "  \\vskip\\belowcaptionskip}\n"
    "\\makeatother\n";

// Packages the body asks for, after the fixed ones; with hyperref, the
// document's properties as the PDF's.
std::string needed_packages(const Needs& needs, const DocumentInfo& info, bool hebrew, bool arabic) {
    std::string lines;
    if (needs.ulem) lines += "\\usepackage[normalem]{ulem}\n";
    if (needs.capt_of) lines += "\\usepackage{capt-of}\n";
    if (needs.fvextra) lines += "\\usepackage{fvextra}\n";
    // Without a heading of LaTeX's own above them.
    if (needs.endnotes) lines += "\\usepackage{endnotes}\n\\renewcommand{\\enoteheading}{}\n";
    if (needs.adjustbox) lines += "\\usepackage{adjustbox}\n";
    if (needs.mdframed) lines += "\\usepackage{mdframed}\n";
    if (needs.xcolor) lines += needs.cell_colors ? "\\usepackage[table]{xcolor}\n" : "\\usepackage{xcolor}\n";
    if (needs.link_color != 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(needs.link_color & 0xFFFFFF));
        lines += std::string("\\definecolor{link}{HTML}{") + hex + "}\n";
    }
    if (needs.secnumdepth) lines += "\\setcounter{secnumdepth}{" + std::to_string(*needs.secnumdepth) + "}\n";
    lines += contents_look(needs.contents);
    // hyperref asks to be loaded last; without the boxes it would draw
    // around links: the document's character styles give links their look.
    if (needs.hyperref) {
        // An address breaks at its slashes and dots, and at its hyphens
        // too: a long one would run past the page.
        if (needs.urls) lines += "\\usepackage[hyphens]{url}\n";
        lines += "\\usepackage[hidelinks]{hyperref}\n";
        // Links in the document's look, said once for all of them.
        if (needs.link_color != 0) lines += "\\hypersetup{colorlinks,allcolors=link}\n";
        lines += pdf_properties(info.title, info.author, info.subject, info.keywords);
        // A bookmark cannot hold cjhebrew's right-to-left stretch: its
        // transliteration stands there.
        if (hebrew) lines += "\\pdfstringdefDisableCommands{\\def\\<#1>{#1}}\n";
        // hyperref's captions reach arabi's caption, which sets every one
        // right to left in a box it measures, in arabi's encodings: the
        // class's own caption sets them as the text around.
        if (arabic) lines += kLeftToRightCaptions;
    }
    lines += needs.definitions;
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
// text holds them: Latin letters with diacritics and the ASCII symbols OT1
// draws as other glyphs through T1, which then is the text's encoding;
// Cyrillic, Greek and Vietnamese through their encodings (T2A, LGR, T5)
// and babel's languages; Arabic and Persian through arabi's (LAE, LFE,
// babel's arabic and farsi); Hebrew through cjhebrew; Chinese and Japanese
// through the CJK package.
constexpr const char* kHebrewPackage = "\\usepackage{cjhebrew}\n";
constexpr const char* kCjkPackage = "\\usepackage{CJKutf8}\n";
// CJK and arabi each define \\I; arabi's, loaded after, is the one its
// stretches use.
constexpr const char* kCjkBesideArabic = "\\let\\I\\undefined\n";
constexpr const char* kCjkBegin = "\\begin{CJK}{UTF8}{gbsn}\n\n";
constexpr const char* kCjkEnd = "\\end{CJK}\n";

enum Script : unsigned {
    kCyrillic = 1,
    kCjk = 2,
    kLatin = 4 | 8,  // in two-byte and in three-byte characters
    kVietnamese = 16,
    kGreek = 32,
    kHebrew = 64,
    kArabic = 128,
    kAsciiSymbols = 256,  // found by another look, after the queries' bits
};

// The characters looked for, in the order of Script's bits.
constexpr CharacterQuery kScriptQueries[] = {
    {cyrillic_character, 0xD0, 0xD3}, {cjk_character, 0xE3, 0xEF},        {t1_character, 0xC2, 0xC9},
    {accented_latin, 0xE1, 0xE1},     {vietnamese_character, 0xC4, 0xE1}, {greek_character, 0xCE, 0xE1},
    {hebrew_character, 0xD7, 0xD7},   {arabic_character, 0xD8, 0xDB},
};
// OT1 draws " as a closing quote, ~ and ^ as accents, _ as a rule.
constexpr std::string_view kAsciiSymbolBytes = "\"~^_";

// Looks for those symbols in the character data of a body that arrives in
// pieces: a tag cut between two pieces stays a tag.
class SymbolLook {
public:
    void look(std::string_view piece) {
        while (!found_ && !piece.empty()) {
            const std::size_t edge = piece.find(in_tag_ ? '>' : '<');
            if (!in_tag_) found_ = text_holds_any_of(piece.substr(0, edge), kAsciiSymbolBytes);
            if (edge == std::string_view::npos) return;
            piece.remove_prefix(edge + 1);
            in_tag_ = !in_tag_;
        }
    }
    bool found() const { return found_; }

private:
    bool in_tag_ = false;
    bool found_ = false;
};

// The scripts the text of the parts holds that need fonts of their own.
// The packages read UTF-8 only.
unsigned scripts_of(const char* enc, std::initializer_list<std::string_view> parts) {
    if (std::string_view(enc) != "utf8") return 0;
    unsigned found = 0;
    for (std::string_view xml : parts) {
        found |= text_holds(xml, kScriptQueries);
        if ((found & kAsciiSymbols) == 0 && text_holds_any_of(xml, kAsciiSymbolBytes)) found |= kAsciiSymbols;
    }
    return found;
}

// The font encodings the text needs, the text's own last:
// \usepackage[T2A,LGR,T5,T1]{fontenc}; none for the fixed preamble.
// A body font of TeX Gyre's needs T1.
std::string font_encodings(unsigned scripts, bool t1_font) {
    std::string list;
    if ((scripts & kCyrillic) != 0) list += "T2A,";
    if ((scripts & kGreek) != 0) list += "LGR,";
    if ((scripts & kVietnamese) != 0) list += "T5,";
    if ((scripts & kArabic) != 0) list += "LAE,LFE,";
    const bool t1 = t1_font || (scripts & (kLatin | kAsciiSymbols)) != 0;
    if (list.empty() && !t1) return {};
    return "\\usepackage[" + list + (t1 ? "T1" : "OT1") + "]{fontenc}\n";
}

// The languages babel loads beside the main one, for the scripts the text
// holds: "russian,greek," before the `babel` setting, whose last language
// is the main one. A language the setting already names is not repeated.
std::string babel_languages(unsigned scripts, std::string_view setting) {
    const auto named = [setting](std::string_view language) {
        for (std::size_t at = 0; at <= setting.size();) {
            std::size_t comma = setting.find(',', at);
            if (comma == std::string_view::npos) comma = setting.size();
            if (setting.substr(at, comma - at) == language) return true;
            at = comma + 1;
        }
        return false;
    };
    std::string list;
    for (const auto& [script, language] : {std::pair<unsigned, std::string_view>{kCyrillic, "russian"},
                                           {kGreek, "greek"},
                                           {kVietnamese, "vietnamese"},
                                           {kArabic, "arabic"},
                                           {kArabic, "farsi"}}) {
        if ((scripts & script) != 0 && !named(language)) {
            list += language;
            list += ',';
        }
    }
    return list;
}

// The languages babel loads for the stretches the body wrote in one,
// after those of the scripts (`scripts_list`): none the list or the
// setting already names. Their shorthands are off (french's spaces before
// `:;!?`, the `"` of german and polish, spanish's `.` and `<>`): text
// prints as typed.
std::string tagged_languages(const std::vector<std::string>& used, const std::string& scripts_list,
                             std::string_view setting) {
    const auto named = [](std::string_view list, std::string_view language) {
        for (std::size_t at = 0; at <= list.size();) {
            std::size_t comma = list.find(',', at);
            if (comma == std::string_view::npos) comma = list.size();
            if (list.substr(at, comma - at) == language) return true;
            at = comma + 1;
        }
        return false;
    };
    std::string list;
    for (const std::string& language : used) {
        if (named(scripts_list, language) || named(setting, language)) continue;
        list += language;
        list += ',';
    }
    return list.empty() ? list : "shorthands=off," + list;
}

// babel's name for the `lang` setting, a language tag ("de", "pt-BR") or a
// babel name ("ngerman"), as the writer takes it; empty for one babel has
// no language for here, and for Russian where the text holds no Cyrillic
// (its encoding is declared only for such a text).
std::string main_language_of(std::string_view lang, bool cyrillic) {
    std::string_view name = babel_language(lang);
    if (name.empty() && !babel_canonical(lang).empty()) name = lang;
    if (!cyrillic && babel_canonical(name) == "russian") return {};
    return std::string(name);
}

// Whether babel's language makes characters of the text active (german's
// ", french's : ; ! ?, spanish's . < >): every one but English's.
bool has_shorthands(std::string_view language) { return babel_canonical(language) != "english"; }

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
// and a package with neither names word/document.xml (then `name`).
// Nothing when it cannot be opened: the console says why.
std::unique_ptr<Body> open_content(zip_t* archive, const char*& name) {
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
    case ReadStatus::ok: return entry;
    case ReadStatus::cannot_open:
        std::fprintf(stderr, "  !! Unable to open %s: %s\n", name, error.c_str());
        return nullptr;
    case ReadStatus::too_large:
        std::fprintf(stderr, "  !! Content too large: %s exceeds %llu bytes\n", name,
                     static_cast<unsigned long long>(kMaxEntrySize));
        return nullptr;
    case ReadStatus::no_memory:
    case ReadStatus::short_read: break;
    }
    std::fprintf(stderr, "  !! Content fragmented\n");
    return nullptr;
}

// Opens the main part of a Flat OPC file; nothing when it cannot be: the
// console says why, as for a package.
std::unique_ptr<Body> open_part(const Package& package, const char* name) {
    std::string error;
    std::unique_ptr<Body> body;
    switch (package.open(name, body, error)) {
    case ReadStatus::ok: return body;
    case ReadStatus::cannot_open: std::fprintf(stderr, "  !! Unable to open %s: %s\n", name, error.c_str()); break;
    case ReadStatus::too_large:
        std::fprintf(stderr, "  !! Content too large: %s exceeds %llu bytes\n", name,
                     static_cast<unsigned long long>(kMaxEntrySize));
        break;
    case ReadStatus::no_memory:
    case ReadStatus::short_read: std::fprintf(stderr, "  !! Content fragmented\n"); break;
    }
    return nullptr;
}

// A flat OpenDocument file's office:meta, which stands before its body:
// the file's first bytes up to its end (what follows is not read).
std::string flat_meta(const std::shared_ptr<OpenFile>& file) {
    constexpr std::uint64_t kLargest = 1 << 20;
    FileBody head(file, 0, std::min(file->size(), kLargest));
    std::string text;
    if (!read_whole(head, text)) return {};
    const std::size_t end = text.find("</office:meta>");
    if (end == std::string::npos) return {};
    text.resize(end + std::string_view("</office:meta>").size());
    // The root left open: the fields are read as the parse meets them.
    return text;
}

// A flat OpenDocument file's styles, up to its body (at most its first
// 4 MiB): the page's page layouts and master pages stand there.
std::string flat_styles(const std::shared_ptr<OpenFile>& file) {
    constexpr std::uint64_t kLargest = 4 << 20;
    FileBody head(file, 0, std::min(file->size(), kLargest));
    std::string text;
    if (!read_whole(head, text)) return {};
    const std::size_t body = text.find("<office:body");
    if (body != std::string::npos) text.resize(body);
    return text;
}

// The text of a small part of the package; empty when it has none or
// it cannot be read.
std::string read_part(zip_t* archive, const char* name) {
    constexpr std::uint64_t kLargest = 1 << 20;
    EntryData data;
    std::string error;
    if (!has_entry(archive, name) || read_entry(archive, name, data, error, kLargest) != ReadStatus::ok) return {};
    return std::string(data.view());
}

void learn_styles_document(zip_t* archive, odt::Reader& reader) {
    EntryData styles;
    std::string error;
    if (!has_entry(archive, "styles.xml")) return;
    if (read_entry(archive, "styles.xml", styles, error) != ReadStatus::ok) return;
    // Styles that cannot all be read leave the text in the styles that
    // could: the body is converted all the same.
    if (!reader.learn_shared_styles(styles.view()).ok) return;
}

// Prints the lines recorded so far, in order, and forgets them.
void print(Diagnostics& d) {
    for (const Diagnostics::Line& line : d.lines) {
        std::fputs(line.text.c_str(), line.problem ? stderr : stdout);
        std::fputc('\n', line.problem ? stderr : stdout);
    }
    d.lines.clear();
}

int convert(StringNode* args, const char* in, const char* out) {
    const char* enc = setting_value(args, "enc");
    const char* babel = setting_value(args, "babel");
    std::printf("  >> Processing: %s to Directory: %s\n", in, out);
    std::fflush(stdout);
    // The package is opened before any directory is made, so that a run
    // on a missing or damaged package leaves nothing behind. A document of
    // one XML file is told by its first bytes.
    Diagnostics diagnostics;
    const FlatKind flat = flat_kind(in);
    Archive archive;
    std::unique_ptr<Package> package;
    std::shared_ptr<OpenFile> flat_file;  // a flat OpenDocument file, the body itself
    if (flat == FlatKind::none) {
        int code = 0;
        archive.reset(zip_open(in, ZIP_RDONLY, &code));
        if (!archive) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            std::fprintf(stderr, "  !! Unable to open ODT file: %s\n", zip_error_strerror(&error));
            zip_error_fini(&error);
            if (const auto what = unreadable_input_line(in)) std::fprintf(stderr, "%s\n", what->c_str());
            return -1;
        }
        // An encrypted document is refused before anything is made: its
        // pictures are encrypted too.
        if (content_encrypted(archive.get())) {
            std::fprintf(stderr, "  !! Unable to open content.xml: the document is encrypted (password protected)\n");
            return -1;
        }
        package = std::make_unique<ZipPackage>(archive.get(), in);
    } else if (flat == FlatKind::opc) {
        auto parts = std::make_unique<FlatPackage>();
        std::string error;
        if (!parts->open(in, error, diagnostics)) {
            std::fprintf(stderr, "  !! Unable to open Flat OPC file: %s\n", error.c_str());
            return -1;
        }
        package = std::move(parts);
    } else {
        flat_file = std::make_shared<OpenFile>();
        std::string error;
        if (!flat_file->open(in, error)) {
            std::fprintf(stderr, "  !! Unable to open flat OpenDocument file: %s\n", error.c_str());
            return -1;
        }
    }
    if (!prepare_output_directory(out)) return -1;
    std::string image_dir = std::string(out) + "/img";
    ::mkdir(image_dir.c_str(), 0755);
    std::printf("  >> Image Directory OK\n");
    std::printf("  >> Document file OK\n");
    std::fflush(stdout);
    if (archive) extract_prefixed(archive.get(), "Pictures/", image_dir, diagnostics);

    // A Word package names its main part in the package relationships.
    std::optional<std::string> word_part;
    if (flat == FlatKind::opc) {
        word_part = docx::main_document(*package);
        if (!word_part) word_part = "word/document.xml";
    } else if (archive && !has_entry(archive.get(), "content.xml")) {
        word_part = docx::main_document(*package);
    }
    docx::Sources word;
    if (word_part) {
        word = docx::load_sources(*package, *word_part, image_dir);
        docx::extract_pictures(*package, word.relationships, image_dir, diagnostics);
        // Pictures of heads and feet (logos).
        for (const auto& [id, running] : word.page_parts.running) {
            docx::extract_pictures(*package, running.relationships, image_dir, diagnostics);
        }
    }
    print(diagnostics);

    const char* body_name = word_part ? word_part->c_str() : "content.xml";
    std::unique_ptr<Body> body;
    if (archive) {
        body = open_content(archive.get(), body_name);
    } else if (flat_file) {
        body = std::make_unique<FileBody>(flat_file, 0, flat_file->size());
    } else {
        body = open_part(*package, body_name);
    }
    if (!body) return -1;
    ParserPtr parser = word_part ? docx::Reader::make_parser() : odt::Reader::make_parser();
    // One look over the body before anything is written: that it reads to
    // its end, which scripts its text holds, and what the reader must know
    // before it parses. A body of a usual size is read once, into the
    // parser's buffer, and looked over there; a larger one is looked over
    // in pieces and read again as it is parsed, each time read ahead of
    // the look and the parse by another thread.
    if (enc == nullptr) enc = "utf8";
    const bool utf8 = std::string_view(enc) == "utf8";
    TextLook script_look(kScriptQueries);
    SymbolLook symbol_look;
    odt::BodyLook odt_look;
    docx::BodyLook word_look;
    // Embedded documents are written with the body: their scripts count.
    const std::function<bool(std::string_view)> look_at_scripts = [&](std::string_view piece) {
        script_look.look(piece);
        symbol_look.look(piece);
        return true;
    };
    // A flat document's other parts are not written: their text is not
    // looked at, as a package's meta.xml and styles.xml are not.
    odt::FlatLook flat_scripts(look_at_scripts);
    const auto look = [&](std::string_view piece) {
        if (utf8) {
            if (flat_file)
                flat_scripts(piece);
            else
                look_at_scripts(piece);
        }
        if (word_part) {
            word_look.look(piece);
        } else {
            odt_look.look(piece);
        }
        return true;
    };
    HeldBody held;
    const ReadStatus holding = parser ? held.hold(parser.get(), *body) : ReadStatus::no_memory;
    std::unique_ptr<Body> ahead;
    if (holding == ReadStatus::too_large) {
        std::unique_ptr<Body> again = flat_file ? std::make_unique<FileBody>(flat_file, 0, flat_file->size())
                                                : package->open_again(body_name);
        if (again) ahead = std::make_unique<ReadAheadBody>(std::move(again));
    }
    Body& source = holding == ReadStatus::ok ? static_cast<Body&>(held) : ahead ? *ahead : *body;
    bool whole = false;
    switch (holding) {
    case ReadStatus::ok: whole = look(held.text()); break;
    case ReadStatus::too_large:
    case ReadStatus::no_memory: whole = look_through(source, look); break;
    case ReadStatus::cannot_open:
    case ReadStatus::short_read: break;
    }
    if (!whole) {
        std::fprintf(stderr, "  !! Content fragmented\n");
        return -1;
    }
    odt::SeenObjects seen_objects;
    if (!word_part && archive) seen_objects = odt::see_objects(archive.get(), utf8 ? &look_at_scripts : nullptr);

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
    const unsigned scripts = script_look.found() | (symbol_look.found() ? kAsciiSymbols : 0u) |
                             scripts_of(enc, {word.footnotes_xml, word.endnotes_xml});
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
    settings.t1 = (scripts & (kLatin | kAsciiSymbols)) != 0;
    settings.greek = (scripts & kGreek) != 0;
    settings.vietnamese = (scripts & kVietnamese) != 0;
    const bool settings_hebrew = (scripts & kHebrew) != 0;
    settings.hebrew = settings_hebrew;
    settings.arabic = (scripts & kArabic) != 0;
    if (babel != nullptr) {
        const std::string_view setting = babel;
        // Languages the setting names keep their shorthands: " stays a
        // command unless it names English only.
        for (std::size_t at = 0; at <= setting.size();) {
            const std::size_t comma = std::min(setting.find(',', at), setting.size());
            if (babel_canonical(setting.substr(at, comma - at)) != "english") settings.shorthands_off = false;
            at = comma + 1;
        }
        settings.main_language = setting.substr(setting.rfind(',') == std::string_view::npos ? 0
                                                                                             : setting.rfind(',') + 1);
    } else if (const char* lang = setting_value(args, "lang")) {
        settings.main_language = main_language_of(lang, cyrillic);
    }
    Writer writer(output, std::move(settings), diagnostics);
    PictureConverter pictures(image_dir);
    bool parsed_ok = true;
    int error_code = 0;
    std::string error_text;
    if (word_part) {
        word.pictures = &pictures;
        docx::Reader reader(writer, diagnostics, std::move(word));
        docx::ParseResult parsed = reader.read_body(std::move(parser), source, &word_look);
        parsed_ok = parsed.ok;
        error_code = parsed.error_code;
        error_text = std::move(parsed.error_text);
    } else {
        odt::Reader reader(writer, diagnostics,
                           {archive.get(), image_dir, &pictures, {}, {}, &seen_objects, flat_file != nullptr});
        if (archive) {
            learn_styles_document(archive.get(), reader);
        } else if (flat_file) {
            reader.flat_page_styles(flat_styles(flat_file));
        }
        odt::ParseResult parsed = reader.read_body(std::move(parser), source, &odt_look);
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
    for (const std::string& line : lost_lines(diagnostics)) std::fprintf(stderr, "%s\n", line.c_str());
    std::printf("  >> Done\n");
    // pdflatex makes no PDF of a document without a single box.
    if (output.blank()) output.write("\\mbox{}\n");
    if (diagnostics.dotless) output.write(kDotlessLettersReadBack);
    if (settings_hebrew) output.write(kHebrewLettersReadBack);
    if ((scripts & kArabic) != 0) output.write(kArabicLettersReadBack);
    if (cjk) output.write(kCjkEnd);
    output.write("\\end{document}\n");
    const std::string packages = font_encodings(scripts, writer.needs().t1) +
                                 ((scripts & kHebrew) != 0 ? kHebrewPackage : "") + (cjk ? kCjkPackage : "") +
                                 (cjk && (scripts & kArabic) != 0 ? kCjkBesideArabic : "");
    DocumentInfo info;
    if (writer.needs().hyperref) {
        info = read_document_info(word_part ? docx::core_properties(*package)
                                  : archive ? read_part(archive.get(), "meta.xml")
                                            : flat_meta(flat_file));
    }
    // Without a `babel` setting the main language is the one the body was
    // written in: `lang`'s, else the document's.
    const std::string main_language = babel != nullptr ? babel : writer.main_language();
    const std::string script_languages = babel_languages(scripts, main_language);
    std::string languages = tagged_languages(writer.needs().languages, script_languages, main_language) +
                            script_languages;
    if (babel == nullptr && !languages.starts_with("shorthands") && has_shorthands(main_language)) {
        languages.insert(0, "shorthands=off,");
    }
    const std::string class_options = writer.needs().class_options.empty() ? std::string()
                                                                           : "[" + writer.needs().class_options + "]";
    std::fprintf(tex.get(), kPreamble, class_options.c_str(), enc, packages.c_str(), languages.c_str(),
                 main_language.c_str(), writer.needs().page_lines.c_str(),
                 needed_packages(writer.needs(), info, settings_hebrew, (scripts & kArabic) != 0).c_str(),
                 cjk ? kCjkBegin : "");
    if (!output.flush() || !append_file(scratch.get(), tex.get()) || std::fflush(tex.get()) != 0) {
        std::fprintf(stderr, "  !! Unable to write main tex output file: %s\n", std::strerror(errno));
    }
    return 0;
}

}  // namespace

int run(int argc, const char* const* argv) {
    // Asking for help or the version is the whole command line; anywhere
    // else these words are arguments like any other.
    if (argc == 2 && argv[1] != nullptr) {
        const std::string_view only = argv[1];
        if (only == "--help" || only == "-h") {
            print_help(argv[0] != nullptr ? argv[0] : "skelvor");
            return 0;
        }
        if (only == "--version") {
            print_version();
            return 0;
        }
    }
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
