// The parts of a Word package around its body: relationships, styles and
// numbering, each read once before the body.
#pragma once

#include <zip.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace skelvor::docx {

struct Relationship {
    std::string type;    // the last segment of the type URI: "image", "footnotes", ...
    std::string target;  // entry name in the package, or the URI when external
    bool external = false;
};

using Relationships = std::unordered_map<std::string, Relationship>;

// The package path a relationship target names, seen from the part
// `source` ("word/document.xml"): relative to its folder, or to the root
// when it starts with "/". Nothing when it climbs out of the package.
std::optional<std::string> resolve_target(std::string_view source, std::string_view target);

// The relationships of `part`, from "<folder>/_rels/<name>.rels".
Relationships read_relationships(zip_t* archive, std::string_view part);
// The main document part named by the package relationships; nothing
// when the package has none.
std::optional<std::string> main_document(zip_t* archive);
// Parses relationship XML (for tests).
Relationships parse_relationships(std::string_view xml, std::string_view part);

// Run properties: each one on, off or not said (-1).
struct RunProps {
    std::int8_t bold = -1;
    std::int8_t italic = -1;
    std::int8_t underline = -1;
    std::int8_t small_caps = -1;
    std::int8_t hidden = -1;
    // Properties said here win over those of `base`.
    void over(const RunProps& base);
    int bits() const;  // the writer's style bits
};

struct NumberingRef {
    int num_id = -1;  // -1: not said; 0: no numbering
    int level = -1;
};

struct Style {
    std::string name;       // lower case: "heading 1"
    std::string based_on;
    bool paragraph = false;
    int outline_level = -1;  // 0-based, -1 for none
    RunProps run;
    NumberingRef numbering;
};

class Styles {
public:
    void parse(std::string_view xml);
    // The style with its chain resolved; nullptr for an unknown id.
    const Style* resolved(std::string_view id);
    // Whether the style or one it is based on is `name` (lower case) or
    // has that id.
    bool derives_from(std::string_view id, std::string_view name);
    // The heading level (1 and up) of a paragraph style; 0 for none.
    int heading_level(std::string_view id);

private:
    std::unordered_map<std::string, Style> raw_;
    std::unordered_map<std::string, Style> resolved_;
};

enum class LevelFormat : std::uint8_t { bullet, number };

class Numbering {
public:
    void parse(std::string_view xml);
    // The format of a level of a numbering instance; nothing when the
    // instance or the level is unknown.
    std::optional<LevelFormat> format(int num_id, int level) const;

private:
    struct Abstract {
        std::unordered_map<int, LevelFormat> levels;
    };
    struct Instance {
        int abstract_id = -1;
        std::unordered_map<int, LevelFormat> overrides;
    };
    std::unordered_map<int, Abstract> abstracts_;
    std::unordered_map<int, Instance> instances_;
};

}  // namespace skelvor::docx
