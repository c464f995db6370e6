// What a run has to tell the user: lines for the console, in the order
// they arose, and counts reported once at the end. Readers and the writer
// record here; the driver prints.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace skelvor {

// What of a document the output does not show as the document does, by
// kind: the readers count, the driver says each count once at the end.
enum class Lost : std::uint8_t {
    comment,         // left out
    tracked_change,  // shown as accepted
    shape,           // a drawn shape left out (text in it is kept)
    chart,           // left out
    chart_picture,   // shown by the picture stored beside it
    form_control,    // left out as a control
    object_picture,  // an embedded object shown by its stored picture
    field,           // kept at the value it last showed
    kinds,
};

struct Diagnostics {
    struct Line {
        bool problem = false;  // standard error rather than standard output
        std::string text;      // the whole line, without its line end
    };
    std::vector<Line> lines;
    std::size_t unmapped = 0;      // characters with no LaTeX form, written as a mark
    bool dotless = false;          // a letter set on a dotless i or j was written
    std::size_t placeholders = 0;  // pictures that could not be included
    std::array<std::size_t, static_cast<std::size_t>(Lost::kinds)> lost{};

    void count(Lost kind, std::size_t n = 1) { lost[static_cast<std::size_t>(kind)] += n; }
    std::size_t counted(Lost kind) const { return lost[static_cast<std::size_t>(kind)]; }

    void progress(std::string line) { lines.push_back({false, std::move(line)}); }
    void problem(std::string line) { lines.push_back({true, std::move(line)}); }
};

}  // namespace skelvor
