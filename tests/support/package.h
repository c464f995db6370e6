// Test helpers: build small .odt packages from XML text, run the real
// executable on them, translate content in memory, compile with pdflatex.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/diagnostics.h"

namespace skelvor {
struct Needs;
}

namespace skelvor::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Entries of a package, in order.
using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes a ZIP package holding `entries` to `path`.
void write_package(const std::string& path, const Entries& entries);

// content.xml around `body` (the children of office:text), with the usual
// namespace declarations and `styles` as office:automatic-styles.
std::string content_xml(const std::string& body, const std::string& styles = "");

// A package with a mimetype, the given content.xml and further entries.
void write_odt(const std::string& path, const std::string& content, const Entries& more = {});

// A Word package: `document` as word/document.xml (a whole w:document),
// with word/styles.xml and word/numbering.xml where given (non-empty),
// and further entries.
void write_docx(const std::string& path, const std::string& document, const std::string& styles = "",
                const std::string& numbering = "", const Entries& more = {});

struct RunResult {
    int status = 0;   // the exit status as the shell sees it
    std::string out;  // standard output
    std::string err;  // standard error
    std::string tex;  // out/main.tex, empty when not written
};

// Runs the skelvor executable with `args` (program name not included).
RunResult run_skelvor(const std::vector<std::string>& args, const std::string& out_dir = "");

// The same with another copy of the executable.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& out_dir = "");

// Converts a whole package at `odt` into `out_dir`.
RunResult convert_package(const std::string& odt, const std::string& out_dir);

// Feeds a document to its parser as the program does: in pieces, each read
// into the parser's own input buffer and parsed there.
inline constexpr std::size_t kInParserBuffer = static_cast<std::size_t>(-1);

// The body LaTeX that the translation writes for a content document, fed to
// the parser in pieces of `chunk` bytes (0: whole; kInParserBuffer: in the
// parser's buffer). `column_width` as tablecolwidth gives it; below 0 as
// when absent.
std::string translate(const std::string& content, std::size_t chunk = 0, int caption_offset = 2, int column_width = -1);

// The body of main.tex: what stands between the preamble and \end{document}.
std::string body_of(const std::string& tex);

std::string read_file(const std::string& path);

// A valid 1x1 PNG picture.
std::string tiny_png();

// Compiles `dir`/main.tex with pdflatex; true when it compiled without an
// error. `log` receives the error lines. Skips (returns true, sets
// `skipped`) when pdflatex is missing or SKELVOR_SKIP_PDFLATEX is set.
bool compile_latex(const std::string& dir, std::string& log, bool* skipped = nullptr);

// Compiles `body`, LaTeX the writer wrote, as the body of a document whose
// preamble loads the program's fixed packages and those `needs` names (its
// languages with their font encodings too); true when it compiled. `log`
// receives the error lines. Skips as compile_latex does.
bool body_compiles(const std::string& body, const Needs& needs, std::string& log);

// The text pdftotext finds in `dir`/main.pdf.
std::string pdf_text(const std::string& dir);
// The same laid out as on the page (pdftotext -layout): blanks keep their
// width.
std::string pdf_layout_text(const std::string& dir);

// How far the right edge of the farthest word of `dir`/main.pdf stands past
// the right edge of its page, in points (below 0: every word is on its
// page); NaN when pdftotext cannot tell.
double pdf_overhang(const std::string& dir);

// The addresses of the links in `dir`/main.pdf, in the order pdfinfo
// lists them (page by page); empty when pdfinfo cannot read them.
std::vector<std::string> pdf_links(const std::string& dir);

// The value pdfinfo gives `key` ("Title", "Author") for `dir`/main.pdf;
// empty when it gives none.
std::string pdf_property(const std::string& dir, const std::string& key);

}  // namespace skelvor::test
