/*
 * Builds small ODT and Word packages for tests, runs the converter on them or translates content
 * in memory, and inspects the LaTeX and PDF that result. Both package builders assemble a list of
 * named entries and hand it to one ZIP writer. External runs go through a fork that sends output
 * to files in a temporary directory, which are read back into the result. The PDF queries shell
 * out in the directory they are given and read main.pdf there, so pdflatex must really have run
 * first; a skipped compile leaves nothing to query.
 */
#include "support/package.h"

#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "latex/output.h"
#include "latex/writer.h"
#include "odt/reader.h"
#include "package/search.h"

namespace skelvor::test {

TempDir::TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and holds the final path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "skelvor-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void write_package(const std::string& path, const Entries& entries) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr) throw std::runtime_error("cannot create " + path);
    for (const auto& [name, data] : entries) {
        // The last argument 0 leaves the bytes with the caller: libzip keeps only a pointer and
        // reads it in zip_close, so `entries` must stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, data.data(), data.size(), 0);
        // With ZIP_FL_OVERWRITE a later entry replaces an earlier one of the same name, so a
        // caller's further entries can override the standard ones. A successful add passes the
        // source to the archive; only after a failure is it still ours to free.
        if (source == nullptr || zip_file_add(zip, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("cannot add " + name);
        }
    }
    // The package is written to disk here, not in the loop. When closing fails the archive remains
    // open and has to be discarded.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        throw std::runtime_error("cannot write " + path);
    }
}

// Both arguments are pasted in unescaped, so they must be well-formed XML that uses only the
// prefixes declared here.
std::string content_xml(const std::string& body, const std::string& styles) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
           "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
           "office:version=\"1.2\"><office:automatic-styles>" +
           styles + "</office:automatic-styles><office:body><office:text>" + body +
           "</office:text></office:body></office:document-content>";
}

void write_odt(const std::string& path, const std::string& content, const Entries& more) {
    // The mimetype goes first because the OpenDocument format expects it as the first entry of the
    // package.
    Entries entries{{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", content}};
    entries.insert(entries.end(), more.begin(), more.end());
    write_package(path, entries);
}

void write_docx(const std::string& path, const std::string& document, const std::string& styles,
                const std::string& numbering, const Entries& more) {
    // Deliberately stops inside the Type attribute: each use appends the last part of the type,
    // the closing quote and the other attributes.
    const std::string relationship =
        "<Relationship Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::string part_rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    if (!styles.empty()) part_rels += relationship + "styles\" Id=\"rIdStyles\" Target=\"styles.xml\"/>";
    if (!numbering.empty()) part_rels += relationship + "numbering\" Id=\"rIdNumbering\" Target=\"numbering.xml\"/>";
    // Notes among the further entries are related to the main part.
    for (const char* notes : {"footnotes", "endnotes"}) {
        const std::string name = std::string("word/") + notes + ".xml";
        // A notes part is related only if `more` really holds it: an entry word/footnotes.xml gets
        // the Id rIdfootnotes and the Target footnotes.xml, which is relative to word/.
        for (const auto& entry : more) {
            if (entry.first == name)
                part_rels += relationship + notes + "\" Id=\"rId" + notes + "\" Target=\"" + notes + ".xml\"/>";
        }
    }
    part_rels += "</Relationships>";
    Entries entries{{"[Content_Types].xml", "<Types/>"},
                    {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                    "relationships\">" +
                                        relationship +
                                        "officeDocument\" Id=\"rId1\" Target=\"word/document.xml\"/>"
                                        "</Relationships>"},
                    {"word/_rels/document.xml.rels", part_rels},
                    {"word/document.xml", document}};
    if (!styles.empty()) entries.emplace_back("word/styles.xml", styles);
    if (!numbering.empty()) entries.emplace_back("word/numbering.xml", numbering);
    entries.insert(entries.end(), more.begin(), more.end());
    write_package(path, entries);
}

namespace {

// Runs argv[0] in a child process and waits for it; the result is `status` and the two files.
// argv[0] must be a path, since execv does not search PATH.
std::string run_capture(const std::vector<std::string>& argv, const std::string& out_file, const std::string& err_file,
                        int& status) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // The redirection happens in the child only, so the test's own streams are untouched.
        // Failures leave through _exit, which skips the exit handlers and the stdio buffers
        // inherited from the parent; 127 is what a shell reports for a command it cannot run.
        std::FILE* o = std::freopen(out_file.c_str(), "w", stdout);
        std::FILE* e = std::freopen(err_file.c_str(), "w", stderr);
        if (o == nullptr || e == nullptr) ::_exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        // execv finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    // Follows the shell's convention: an exit with 3 gives 3, a death by signal 11 gives 128 + 11
    // = 139.
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return {};
}

}  // namespace

// A file that cannot be opened reads as an empty string, the same as an empty file; callers rely
// on this for output that was not written.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string tiny_png() {
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
        0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9,
        0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The length is passed explicitly because the data holds zero bytes, at which a C string would
    // end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

RunResult run_skelvor(const std::vector<std::string>& args, const std::string& out_dir) {
    return run_program(SKELVOR_BIN, args, out_dir);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& out_dir) {
    // Lives until the function returns, so both captured files are read before the directory is
    // removed.
    TempDir capture;
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r;
    run_capture(argv, capture / "out", capture / "err", r.status);
    r.out = read_file(capture / "out");
    r.err = read_file(capture / "err");
    if (!out_dir.empty()) r.tex = read_file(out_dir + "/main.tex");
    return r;
}

RunResult convert_package(const std::string& odt, const std::string& out_dir) {
    return run_skelvor({"in=" + odt, "out=" + out_dir}, out_dir);
}

std::string translate(const std::string& content, std::size_t chunk, int caption_offset, int column_width) {
    Output out;
    Diagnostics diagnostics;
    Settings settings;
    settings.caption_offset = caption_offset;
    // Zero counts as a given width; only a negative value leaves the setting at its default with
    // the flag untouched.
    if (column_width >= 0) {
        settings.column_width = column_width;
        settings.column_width_given = true;
    }
    Writer writer(out, settings, diagnostics);
    odt::Reader reader(writer, diagnostics);
    // The marker is the largest size_t, so it has to be caught before it could be taken for a
    // piece size.
    if (chunk == kInParserBuffer) {
        read_as_body(reader, content);
    } else {
        reader.read(content, chunk);
    }
    return out.text();
}

// Takes the first begin marker and the last end marker. "\begin{document}\n\nHi\n\end{document}\n"
// gives "Hi\n"; text with a marker missing, or with the end before the beginning, gives an empty
// string.
std::string body_of(const std::string& tex) {
    const std::string begin = "\\begin{document}\n\n";
    const std::string end = "\\end{document}\n";
    std::size_t b = tex.find(begin);
    std::size_t e = tex.rfind(end);
    if (b == std::string::npos || e == std::string::npos || e < b) return {};
    return tex.substr(b + begin.size(), e - b - begin.size());
}

namespace {

bool have_pdflatex() { return std::system("command -v pdflatex >/dev/null 2>&1") == 0; }

}  // namespace

// `log` is appended to and must be empty at the end for success, so pass an empty string: lines
// left from an earlier call make the result false. `dir` stands between shell quotes and must not
// contain a single quote.
bool compile_latex(const std::string& dir, std::string& log, bool* skipped) {
    if (skipped != nullptr) *skipped = false;
    if (std::getenv("SKELVOR_SKIP_PDFLATEX") != nullptr || !have_pdflatex()) {
        if (skipped != nullptr) *skipped = true;
        return true;
    }
    std::string command = "cd '" + dir +
                          "' && pdflatex -interaction=nonstopmode -halt-on-error main.tex >/dev/null 2>&1";
    int rc = std::system(command.c_str());
    std::string full = read_file(dir + "/main.log");
    std::istringstream lines(full);
    std::string line;
    while (std::getline(lines, line)) {
        // TeX starts its error messages with an exclamation mark in the log.
        if (!line.empty() && line[0] == '!') log += line + "\n";
    }
    return rc == 0 && log.empty();
}

bool body_compiles(const std::string& body, const Needs& needs, std::string& log) {
    std::string encodings = "T1";
    std::string languages;
    for (const std::string& language : needs.languages) {
        if (language == "russian" || language == "ukrainian" || language == "bulgarian" || language == "serbianc") {
            // Encodings are put in front, once each, so T1 stays last, where fontenc takes its
            // default from. Russian and then Greek turn "T1" into "T2A,T1" and then "LGR,T2A,T1".
            if (encodings.find("T2A") == std::string::npos) encodings = "T2A," + encodings;
        }
        if (language == "greek" && encodings.find("LGR") == std::string::npos) encodings = "LGR," + encodings;
        // The trailing comma joins with the "english" added below; babel takes the last language
        // as the main one.
        languages += language + ",";
    }
    std::string tex = "\\documentclass{report}\n\\usepackage[utf8]{inputenc}\n\\usepackage[" + encodings +
                      "]{fontenc}\n\\usepackage{graphicx}\n\\usepackage{float}\n\\usepackage{textcomp}\n"
                      "\\usepackage[retainorgcmds]{IEEEtrantools}\n\\usepackage[" +
                      languages + "english]{babel}\n";
    if (needs.ulem) tex += "\\usepackage[normalem]{ulem}\n";
    if (needs.capt_of) tex += "\\usepackage{capt-of}\n";
    if (needs.xcolor) tex += "\\usepackage{xcolor}\n";
    if (needs.hyperref) tex += "\\usepackage[hidelinks]{hyperref}\n";
    // The empty box makes sure there is a page even if the body prints nothing.
    tex += needs.definitions + "\n\\begin{document}\n\n" + body + "\n\\mbox{}\n\\end{document}\n";
    TempDir dir;
    // The temporary stream closes at the end of this statement, so the file is complete before
    // pdflatex opens it.
    std::ofstream(dir / "main.tex") << tex;
    return compile_latex(dir.path(), log);
}

std::string pdf_text(const std::string& dir) {
    std::string command = "cd '" + dir + "' && pdftotext -enc UTF-8 main.pdf main.txt >/dev/null 2>&1";
    // An empty result can mean that pdftotext failed or that the PDF has no text.
    if (std::system(command.c_str()) != 0) return {};
    return read_file(dir + "/main.txt");
}

std::string pdf_layout_text(const std::string& dir) {
    std::string command = "cd '" + dir + "' && pdftotext -layout -enc UTF-8 main.pdf layout.txt >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    return read_file(dir + "/layout.txt");
}

double pdf_overhang(const std::string& dir) {
    std::string command = "cd '" + dir + "' && pdftotext -bbox -enc UTF-8 main.pdf boxes.html >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return std::nan("");
    // <page width="612.000000" ...> then <word xMin=".." yMin=".." xMax=".." ...> of each word on it.
    const std::string html = read_file(dir + "/boxes.html");
    // Reads the first number after `key` at or behind `at`; atof stops at the closing quote.
    const auto number_after = [&html](std::string_view key, std::size_t at) {
        const std::size_t found = html.find(key, at);
        return found == std::string::npos ? std::nan("") : std::atof(html.c_str() + found + key.size());
    };
    // Starting at minus infinity lets the first word win even when its overhang is negative. On a
    // page 612 wide, a word ending at 540 gives -72 and one ending at 620.5 gives 8.5.
    double overhang = -std::numeric_limits<double>::infinity();
    double width = std::nan("");
    for (std::size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
        if (html.compare(at, 6, "<page ") == 0) width = number_after("width=\"", at);
        // The argument order matters: std::max returns its first argument when the comparison with
        // NaN fails, so a word without a usable number leaves the maximum as it was.
        if (html.compare(at, 6, "<word ") == 0) overhang = std::max(overhang, number_after("xMax=\"", at) - width);
    }
    // Still infinite means that no word was measured, which is reported as NaN.
    return std::isinf(overhang) ? std::nan("") : overhang;
}

std::vector<std::string> pdf_links(const std::string& dir) {
    std::string command = "cd '" + dir + "' && pdfinfo -url main.pdf >main.urls 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    // "   1  Annotation    http://..." under a header line.
    std::istringstream lines(read_file(dir + "/main.urls"));
    std::vector<std::string> links;
    std::string line;
    // Drops the header line, which would otherwise be taken for a link.
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string page;
        std::string type;
        // std::ws eats the padding before the address, and the getline below then takes the rest
        // of the line, blanks included.
        fields >> page >> type >> std::ws;
        std::string url;
        std::getline(fields, url);
        links.push_back(url);
    }
    return links;
}

std::string pdf_property(const std::string& dir, const std::string& key) {
    std::string command = "cd '" + dir + "' && pdfinfo -enc UTF-8 main.pdf >main.info 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    // "Title:           the title" a line each.
    std::istringstream lines(read_file(dir + "/main.info"));
    std::string line;
    while (std::getline(lines, line)) {
        // The colon makes the key match whole: "Page" does not match a line that starts with
        // "Pages:".
        if (!line.starts_with(key + ":")) continue;
        // For "Title" the search starts at index 6, just behind the colon. A line with nothing but
        // blanks there gives an empty string.
        const std::size_t value = line.find_first_not_of(' ', key.size() + 1);
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return {};
}

}  // namespace skelvor::test
