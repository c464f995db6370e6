// Path segments: the check that keeps names from climbing out of a
// directory.
#pragma once

#include <string_view>

namespace skelvor {

// True when a segment of `path`, between any of `separators`, is "..".
inline bool has_parent_segment(std::string_view path, std::string_view separators = "/") {
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find_first_of(separators, at);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(at, end - at) == "..") return true;
        at = end + 1;
    }
    return false;
}

}  // namespace skelvor
