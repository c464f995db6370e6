// What a run has to tell the user: lines for the console, in the order
// they arose, and counts reported once at the end. Readers and the writer
// record here; the driver prints.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace skelvor {

struct Diagnostics {
    struct Line {
        bool problem = false;  // standard error rather than standard output
        std::string text;      // the whole line, without its line end
    };
    std::vector<Line> lines;
    std::size_t unmapped = 0;      // characters with no LaTeX form, written as a mark
    bool dotless = false;          // a letter set on a dotless i or j was written
    std::size_t placeholders = 0;  // pictures that could not be included

    void progress(std::string line) { lines.push_back({false, std::move(line)}); }
    void problem(std::string line) { lines.push_back({true, std::move(line)}); }
};

}  // namespace skelvor
