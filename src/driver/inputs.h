// What a file the program cannot open as a package is, told by its first
// bytes, for the line that follows the refusal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace skelvor {

// The line saying what `path` is and which formats are read; nothing when
// the path names nothing.
std::optional<std::string> unreadable_input_line(const char* path);

// What the first bytes of a file say it is ("a PDF file"), and what to do
// about it; empty when they say nothing the program knows.
struct FileKind {
    std::string what;
    std::string advice;
};
FileKind kind_of_file(std::string_view head);

}  // namespace skelvor
