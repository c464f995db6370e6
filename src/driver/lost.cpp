#include "driver/lost.h"

namespace skelvor {
namespace {

struct Wording {
    const char* one;
    const char* many;
};

// By Lost's order.
constexpr Wording kWordings[] = {
    {"comment was left out", "comments were left out"},
    {"tracked change is shown as accepted", "tracked changes are shown as accepted"},
    {"drawn shape was left out (text in it is kept)", "drawn shapes were left out (text in them is kept)"},
    {"chart was left out", "charts were left out"},
    {"chart is shown by its stored picture", "charts are shown by their stored pictures"},
    {"form control was left out", "form controls were left out"},
    {"embedded object is shown by its stored picture", "embedded objects are shown by their stored pictures"},
    {"field keeps the value it last showed", "fields keep the values they last showed"},
};
static_assert(std::size(kWordings) == static_cast<std::size_t>(Lost::kinds));

std::string line(std::size_t n, const Wording& w) {
    return "  !! " + std::to_string(n) + " " + (n == 1 ? w.one : w.many);
}

}  // namespace

std::vector<std::string> lost_lines(const Diagnostics& d) {
    std::vector<std::string> lines;
    for (std::size_t kind = 0; kind < d.lost.size(); ++kind) {
        if (d.lost[kind] > 0) lines.push_back(line(d.lost[kind], kWordings[kind]));
    }
    if (d.placeholders > 0)
        lines.push_back(line(d.placeholders, {"picture is a placeholder", "pictures are placeholders"}));
    return lines;
}

}  // namespace skelvor
