#include "driver/arguments.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#ifndef SKELVOR_DOC_DIR
#define SKELVOR_DOC_DIR "/usr/local/share/doc/skelvor"
#endif

namespace skelvor {
namespace {

// The next token of `s` from `at` on, delimited by '=' and skipping
// delimiters in front of it, as strtok finds it.
std::string_view next_token(std::string_view s, std::size_t& at) {
    while (at < s.size() && s[at] == '=') ++at;
    std::size_t start = at;
    while (at < s.size() && s[at] != '=') ++at;
    std::string_view token = s.substr(start, at - start);
    if (at < s.size()) ++at;  // the delimiter that ended the token
    return token;
}

void append_token(StringNode*& last, std::string_view token) {
    // An empty token still takes a node, so keys and values keep alternating.
    if (token.empty()) {
        last = string_list_append(last, nullptr);
    } else {
        last = string_list_append(last, std::string(token).c_str());
    }
}

}  // namespace

int parse_arguments(int argc, const char* const* argv, StringNode* head) {
    StringNode* last = head;
    while (last->next) last = last->next.get();
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i] == nullptr ? std::string_view() : argv[i];
        std::size_t at = 0;
        append_token(last, next_token(arg, at));
        // `enc=` leaves nothing here, so "enc" is followed by an empty value node.
        append_token(last, next_token(arg, at));
    }
    return argc > 0 ? argc : 0;
}

const char* setting_value(StringNode* head, const char* key) {
    if (head == nullptr) return nullptr;
    // Steps over key and value together: with `in=out out=dir`, looking up "out" passes the first
    // pair and gives "dir".
    for (StringNode* k = head->next.get(); k != nullptr && k->next; k = k->next->next.get()) {
        if (k->text && *k->text == key) {
            const auto& value = k->next->text;
            // The pointer is into the node's own string, so the list must outlive it. An empty
            // value ends the search, even if the key comes again.
            return value && !value->empty() ? value->c_str() : nullptr;
        }
    }
    return nullptr;
}

int numeric_setting(StringNode* head, const char* key, int limit, int fallback) {
    const char* text = setting_value(head, key);
    if (text == nullptr) return fallback;
    // Text without a leading number reads as 0, not as the fallback.
    long value = std::strtol(text, nullptr, 10);
    // The range is checked before narrowing to int. With limit 200, 199 passes and 200 gives the
    // fallback.
    return value >= 0 && value < limit ? static_cast<int>(value) : fallback;
}

void print_usage(const char* program) {
    std::printf("  Usage:\n");
    std::printf("    %s in={infile} out={directory}\n", program);
    std::printf("\n");
    std::printf("  Where:\n");
    std::printf("               in: Input ODT file containing a content.xml\n");
    std::printf("              out: Output directory to write the files to\n");
    std::printf("              enc: TeX Encoding (defaults to UTF-8)\n");
    std::printf("             lang: Language for Babel Hyphenation (defaults to en)\n");
    std::printf("    captionoffset: Number of characters to strip from\n");
    std::printf("                   caption (0-128, default 2)\n");
    std::printf("    tablecolwidth: Table column Width (0-200, default 30)\n");
    std::printf("         floatpos: Float Position (default H)\n");
    std::printf("\n");
}

void print_banner() {
    std::printf("\n");
    std::printf(" Skelvor -- Convert ODT files to LaTeX source files\n");
    std::printf("  V %s (%s) - %s\n", kVersion, kVersionName, kVersionDate);
    std::printf("\n");
}

void print_help(const char* program) {
    std::printf("Skelvor %s: converts a document into one LaTeX document, main.tex, with its\n"
                "pictures in img/ beside it.\n"
                "\n"
                "  Usage:\n"
                "    %s in={document} out={directory} [key=value ...]\n"
                "\n"
                "  Keys (the first of a key counts; an empty value counts as none):\n"
                "               in: the document: .odt, .ott (OpenDocument text), .docx (Word),\n"
                "                   .fodt (flat OpenDocument) or .xml (Word XML, Flat OPC)\n"
                "              out: the directory to write main.tex and img/ into\n"
                "                   (created if missing, one level: its parent must exist)\n"
                "              enc: option of inputenc in the preamble (default utf8)\n"
                "            babel: option of babel in the preamble, its last language the\n"
                "                   main one (default: lang's language, else the document's,\n"
                "                   else english)\n"
                "             lang: the main language where babel is not given: a language\n"
                "                   tag (de, pt-BR) or a babel name (ngerman); default: the\n"
                "                   document's language, else English\n"
                "         floatpos: placement of figures and tables (default H)\n"
                "    tablecolwidth: width of every table column in mm, 0 to 199\n"
                "                   (default: the document's widths, else 30)\n"
                "    captionoffset: separator bytes skipped after a caption's number, 0 to 127\n"
                "                   (default 2)\n"
                "  A number outside its range leaves the default; unknown keys are ignored.\n"
                "\n"
                "  Example:\n"
                "    %s in=report.odt out=report\n"
                "    cd report && pdflatex main.tex && pdflatex main.tex\n"
                "\n"
                "  Status: 0 once the document was read, 255 for a usage error and for a\n"
                "  run that could not start.\n"
                "\n"
                "  More in README.md, beside the source or, once installed, in\n"
                "  %s/.\n",
                kVersion, program, program, SKELVOR_DOC_DIR);
}

void print_version() { std::printf("Skelvor %s\n", kVersion); }

}  // namespace skelvor
