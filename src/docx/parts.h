// The parts of a Word package around its body: relationships, styles and
// numbering, each read once before the body.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "docx/names.h"
#include "latex/writer.h"
#include "package/package.h"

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
Relationships read_relationships(const Package& package, std::string_view part);

// The text of a diagram (SmartArt) as its data part holds it: the
// paragraphs of its nodes, in the order of the part; transitions and the
// diagram's presentation points hold none.
std::vector<std::string> diagram_paragraphs(std::string_view data_xml);

// The main document part named by the package relationships; nothing
// when the package has none.
std::optional<std::string> main_document(const Package& package);
// The XML of the core properties part (title, creator, keywords) the
// package relationships name, else of docProps/core.xml; empty when
// there is none.
std::string core_properties(const Package& package);
// Parses relationship XML (for tests).
Relationships parse_relationships(std::string_view xml, std::string_view part);

// Fonts of the font table that set every letter in the same width, and
// the families known to.
class Fonts {
public:
    void parse(std::string_view xml);
    bool monospace(std::string_view name) const;

private:
    std::unordered_map<std::string, bool> fixed_;
};

// Run properties: each one on, off or not said (-1).
struct RunProps {
    std::int8_t bold = -1;
    std::int8_t italic = -1;
    std::int8_t underline = -1;
    std::int8_t small_caps = -1;
    std::int8_t hidden = -1;
    std::int8_t superscript = -1;
    std::int8_t subscript = -1;
    std::int8_t monospace = -1;
    std::int8_t strike = -1;   // w:strike or w:dstrike
    int size = 0;              // half-points; 0: not said
    int size_cs = 0;           // of complex-script text (w:szCs)
    std::int8_t complex = -1;  // the run is complex script (w:cs, w:rtl)
    std::uint32_t color = 0;   // 0: not said, or black, or automatic
    std::uint32_t background = 0;
    std::string language;  // w:lang's w:val, the language of Latin text ("de-DE"); empty: not said
    // Properties said here win over those of `base`.
    void over(const RunProps& base);
    int bits() const;      // the writer's style bits of properties on
    int off_bits() const;  // of properties said to be off
    // Reads one child of w:rPr; false when it is none of these. `prefixes`
    // as for attribute().
    bool read(std::string_view local, const char** attrs, const Fonts& fonts, const Prefixes* prefixes = nullptr);
};

struct ParagraphProps {
    std::int8_t align = -1;  // an Align; -1: not said
    std::int8_t page_break_before = -1;
    std::int8_t bidi = -1;  // written right to left
    // The Align of w:jc in a paragraph written right to left, whose left
    // is its start, the right edge; -1: not said.
    std::int8_t align_rtl = -1;
    std::uint32_t shading = 0;  // w:shd fill: the colour behind it; 0: not said
    std::int8_t framed = -1;    // w:pBdr: a border drawn around it; -1: not said
    void over(const ParagraphProps& base) {
        if (shading == 0) shading = base.shading;
        if (framed < 0) framed = base.framed;
        if (align < 0) align = base.align;
        if (page_break_before < 0) page_break_before = base.page_break_before;
        if (bidi < 0) bidi = base.bidi;
        if (align_rtl < 0) align_rtl = base.align_rtl;
    }
    // The alignment the paragraph shows.
    Align shown_align() const {
        if (bidi > 0) return align_rtl < 0 ? Align::right : static_cast<Align>(align_rtl);
        return align < 0 ? Align::none : static_cast<Align>(align);
    }
    bool read(std::string_view local, const char** attrs, const Prefixes* prefixes = nullptr);
};

struct NumberingRef {
    int num_id = -1;  // -1: not said; 0: no numbering
    int level = -1;
};

// Borders as Word says them: each drawn (1), none (0) or not said (-1).
struct Borders {
    std::int8_t top = -1;
    std::int8_t bottom = -1;
    std::int8_t left = -1;
    std::int8_t right = -1;
    std::int8_t inside_h = -1;
    std::int8_t inside_v = -1;
    // Borders said here win over those of `base`.
    void over(const Borders& base);
    // Reads one child of w:tblBorders or w:tcBorders; false when it is none.
    // `prefixes` as for attribute().
    bool read(std::string_view local, const char** attrs, const Prefixes* prefixes = nullptr);
};

// The parts of a table a table style formats on their own (w:tblStylePr),
// in the order they win over each other, the last winning.
enum TablePart : std::uint8_t {
    kBand1Vert,
    kBand2Vert,
    kBand1Horz,
    kBand2Horz,
    kFirstCol,
    kLastCol,
    kFirstRow,
    kLastRow,
    kNeCell,  // the corners: where the first or last row meets the first or last column
    kNwCell,
    kSeCell,
    kSwCell,
    kTableParts
};

struct TablePartLook {
    RunProps run;
    Borders cell;               // w:tcPr/w:tcBorders
    std::uint32_t shading = 0;  // w:tcPr/w:shd: the colour behind its cells, 0 for none
};

struct Style {
    std::string name;  // lower case: "heading 1"
    std::string based_on;
    bool paragraph = false;
    int outline_level = -1;  // 0-based, -1 for none
    RunProps run;
    ParagraphProps paragraph_props;
    NumberingRef numbering;
    Borders table_borders;            // a table style's w:tblPr/w:tblBorders
    std::uint32_t table_shading = 0;  // its w:tcPr/w:shd (or w:tblPr's): behind every cell
    std::array<TablePartLook, kTableParts> parts;
};

class Styles {
    // Style ids hashed as views, so that a look-up by view copies none.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    template <typename T>
    using ById = std::unordered_map<std::string, T, IdHash, std::equal_to<>>;

public:
    Styles() = default;
    // It remembers places in its own maps.
    Styles(const Styles&) = delete;
    Styles& operator=(const Styles&) = delete;
    void parse(std::string_view xml, const Fonts& fonts);
    // The size of body text in half-points (the default paragraph style's,
    // else the document defaults', else 20), of complex-script text too.
    int body_size() const { return body_size_ > 0 ? body_size_ : 20; }
    // The language of text that says none: the default paragraph style's
    // w:lang, else w:docDefaults'.
    const std::string& default_language() const { return default_language_; }
    int body_size_cs() const { return body_size_cs_ > 0 ? body_size_cs_ : body_size(); }
    // A run's size over body text's; 0 when it says none.
    double size_ratio(const RunProps& run) const;
    // The style with its chain resolved; nullptr for an unknown id.
    const Style* resolved(std::string_view id);
    // Whether the style or one it is based on is `name` (lower case) or
    // has that id.
    bool derives_from(std::string_view id, std::string_view name);
    // The heading level (1 and up) of a paragraph style; 0 for none.
    int heading_level(std::string_view id);
    // The style named `name` (lower case: "toc 1"), its chain resolved;
    // nullptr for none.
    const Style* named(std::string_view name);

private:
    int body_size_ = 0;
    std::string default_language_;
    int body_size_cs_ = 0;
    std::string default_paragraph_;  // the default paragraph style's id
    ById<Style> raw_;
    ById<Style> resolved_;
    const Style* resolve(std::string_view id);  // resolved(), unremembered
    bool walk_derives_from(std::string_view id, std::string_view name) const;
    // derives_from's answers, by style id: the names asked and the answer.
    ById<std::vector<std::pair<std::string, bool>>> derived_;
    // The id asked last of each, and its answers: a paragraph asks of its
    // style several times over.
    std::string last_resolved_id_;
    const Style* last_resolved_ = nullptr;
    std::string last_derived_id_;
    std::vector<std::pair<std::string, bool>>* last_derived_ = nullptr;
};

enum class LevelFormat : std::uint8_t { bullet, number };

class Numbering {
public:
    void parse(std::string_view xml);
    // Follows abstract numberings that take their levels from a numbering
    // style (w:numStyleLink) to the numbering that style names.
    void link_styles(Styles& styles);
    // The format of a level of a numbering instance; nothing when the
    // instance or the level is unknown.
    std::optional<LevelFormat> format(int num_id, int level) const;
    // The label of a level as w:lvlText gives it, its number's format
    // (w:numFmt, w:isLgl) and start value (w:start, w:startOverride).
    ListLabel label(int num_id, int level) const;
    // Which counters an instance counts with: instances of one abstract
    // numbering count on from each other, unless one overrides a level.
    long counter_key(int num_id) const;
    // Whether a level's count starts over after an item of `upper`
    // (w:lvlRestart; by default after any level above it).
    bool restarts(int num_id, int level, int upper) const;

private:
    struct Level {
        bool known = false;
        LevelFormat format = LevelFormat::number;
        NumberStyle style = NumberStyle::decimal;
        bool text_given = false;
        std::string text;  // w:lvlText
        int start = 1;
        int restart = -1;  // w:lvlRestart; -1: not said
        bool legal = false;
    };
    struct Abstract {
        std::unordered_map<int, Level> levels;
        std::string style_link;  // w:numStyleLink: the numbering style it stands for
        int linked = -1;         // the abstract numbering that style leads to
    };
    struct Instance {
        int abstract_id = -1;
        std::unordered_map<int, Level> overrides;
        std::unordered_map<int, int> start_overrides;
    };
    const Level* level_of(int num_id, int level) const;
    // The abstract numbering whose levels an instance shows, numbering
    // style links followed; -1 when unknown.
    int abstract_of(int num_id) const;
    std::unordered_map<int, Abstract> abstracts_;
    std::unordered_map<int, Instance> instances_;
};

}  // namespace skelvor::docx
