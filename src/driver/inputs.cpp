#include "driver/inputs.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <memory>

namespace skelvor {
namespace {

// How much of a file is looked at: an OLE file's directory, where its
// streams are named, may stand anywhere in it.
constexpr std::size_t kLookedAt = std::size_t{8} << 20;

std::string read_head(const char* path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return {};
    std::string head;
    std::array<char, 1 << 16> piece{};
    std::size_t n = 0;
    while (head.size() < kLookedAt && (n = std::fread(piece.data(), 1, piece.size(), file.get())) > 0)
        head.append(piece.data(), n);
    return head;
}

// A name as an OLE directory stores it: UTF-16, little-endian.
bool holds_ole_name(std::string_view file, std::string_view name) {
    std::string wide;
    for (char c : name) {
        wide += c;
        wide += '\0';
    }
    return file.find(wide) != std::string_view::npos;
}

std::string_view without_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n'))
        text.remove_prefix(1);
    return text;
}

// Text without control characters other than blanks and line ends.
bool plain_text(std::string_view head) {
    for (unsigned char c : head.substr(0, 1 << 16)) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
        if (c == 0x7F) return false;
    }
    return true;
}

}  // namespace

FileKind kind_of_file(std::string_view head) {
    constexpr const char* kSaveAs = "save it as .docx or .odt";
    if (head.empty()) return {"an empty file", ""};
    if (head.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        if (holds_ole_name(head, "EncryptedPackage"))
            return {"a document protected by a password", "remove the password and save it again"};
        if (holds_ole_name(head, "WordDocument")) return {"a Word 97-2003 document", kSaveAs};
        return {"an OLE file (an older Office format)", kSaveAs};
    }
    if (head.starts_with("PK")) return {"a damaged or cut ZIP archive", ""};
    if (head.starts_with("{\\rtf")) return {"an RTF document", kSaveAs};
    if (head.starts_with("%PDF-")) return {"a PDF file", ""};
    const std::string_view text = without_bom(head);
    if (text.starts_with('<')) {
        const std::string_view start = text.substr(0, 1 << 16);
        // A flat file whose root could be read is read: these could not
        // be (not well-formed before it, or not in its namespace).
        if (start.find("<office:document") != std::string_view::npos)
            return {"XML that is no flat OpenDocument file (its root is not office:document in its namespace)",
                    "save it again as .fodt or .odt"};
        if (start.find("<pkg:package") != std::string_view::npos)
            return {"XML that is no Flat OPC file (its root is not pkg:package in its namespace)",
                    "save it again as .docx"};
        if (start.find("<w:wordDocument") != std::string_view::npos)
            return {"a Word 2003 XML document", "save it as .docx"};
    }
    if (plain_text(head)) return {"plain text", ""};
    return {};
}

std::optional<std::string> unreadable_input_line(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) return std::nullopt;
    FileKind kind;
    std::string line = "  !! ";
    if (S_ISDIR(status.st_mode)) {
        line += "The path is a directory";
    } else if (!S_ISREG(status.st_mode)) {
        line += "The path is not an ordinary file";
    } else {
        kind = kind_of_file(read_head(path));
        line += kind.what.empty() ? "The file is not a package" : "The file is " + kind.what;
    }
    line += ": Skelvor reads .odt, .ott and .docx packages and .fodt and Flat OPC files";
    if (!kind.advice.empty()) line += " (" + kind.advice + ")";
    return line;
}

}  // namespace skelvor
