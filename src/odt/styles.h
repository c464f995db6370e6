// What the reader learns of a document's styles: the character formatting
// of text and paragraph styles, paragraph layout (alignment, size, page
// breaks), the kind of each level of list styles, and the parent chain of
// styles. Properties are resolved along the chain once per style and
// remembered. content.xml's own styles take precedence over those of
// styles.xml.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "latex/writer.h"

namespace skelvor::odt {

struct TextLook {
    TextStyle text;
    bool hidden = false;  // text:display="none"
};

struct ParagraphLook {
    ParagraphStyle style;
    bool hidden = false;
};

// Maps by style name, looked up with a view of the name as the parser
// gives it, without making a string of it first.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};
template <typename T>
using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

class Styles {
public:
    // While set, styles are learnt as the shared ones (styles.xml).
    void set_learning_shared(bool shared) { shared_ = shared; }

    void learn_style(const char** attrs, bool default_style = false);  // style:style, style:default-style
    void learn_text_properties(const char** attrs);                    // style:text-properties
    void learn_paragraph_properties(const char** attrs);               // style:paragraph-properties
    void learn_font_face(const char** attrs);                          // style:font-face
    void learn_list_style(const char** attrs);                         // text:list-style
    void learn_outline_style();                                        // text:outline-style
    void learn_list_level(const char** attrs, ListKind kind);
    void end_style() { current_ = nullptr; }

    const TextLook& text_look(const char* name);
    const ParagraphLook& paragraph_look(const char* name);
    // The kind of a list style's level (1 and up); itemize for none.
    ListKind list_kind(const char* name, int level) const;
    // The label of a list style's level (1 and up): its number's format,
    // prefix, suffix and the levels above it it shows, its start value, or
    // its bullet character. LaTeX's label where the style says nothing.
    ListLabel list_label(const char* name, int level) const;
    // The number the outline gives headings of a level: nothing when the
    // document has no outline style; a label without pieces when the
    // outline does not number that level.
    std::optional<ListLabel> outline_label(int level) const;
    // style:table-column-properties of the table-column style learnt last.
    void learn_column_width(ColumnWidth width);
    // Width a table-column style gives; 0 for none or an unknown name.
    ColumnWidth column_width(const char* name) const;
    // style:table-cell-properties of the table-cell style learnt last: its
    // borders (fo:border and the fo:border-top of each edge).
    void learn_cell_lines(const char** attrs);
    // fo:clip of the graphic style being learnt.
    void learn_graphic_properties(const char** attrs);
    // What a frame of graphic style `name` cuts off its picture's edges, in
    // millimetres of the picture's own size; none when it says nothing.
    ClipLengths clip(const char* name) const;
    // The lines a table-cell style draws, along its chain of parents; none
    // for an unknown name.
    CellLines cell_lines(const char* name) const;
    // Whether the paragraph style is, or derives from, `caption`.
    bool is_caption_style(const char* style, std::string_view caption);
    bool derives_from(std::string_view style, std::string_view caption) const;
    // Whether `style` is `name`, or derives from it, and the document does
    // not define `name`.
    bool undefined_base(std::string_view style, std::string_view name) const;
    // The master page a paragraph style starts (its own, not its
    // parents'); nullptr for none.
    const std::string* master_page(std::string_view name) const;
    // The number the page a paragraph of the style starts takes; 0: the
    // count goes on.
    int page_number(std::string_view name) const;
    // The language of the default paragraph style: of text that says none.
    const std::string& default_language() const { return default_paragraph_.language; }

private:
    // One style as the document writes it, before its parents are read.
    struct Raw {
        std::string parent;
        bool paragraph = false;
        int on = 0;
        int off = 0;
        std::int8_t hidden = -1;
        double size_pt = 0;       // 0: not said
        double size_percent = 0;  // 0: not said
        std::int8_t mono = -1;
        std::uint32_t color = 0;  // 0: not said
        std::uint32_t background = 0;
        std::int8_t align = -1;  // an Align, -1: not said
        // The Align of a paragraph written right to left, whose start is
        // its right edge; -1: not said.
        std::int8_t align_rtl = -1;
        std::int8_t rtl = -1;           // style:writing-mode: 1 right to left, 0 left to right, -1 not said
        std::string language;           // fo:language and fo:country ("de-DE"); empty: not said
        std::int8_t break_before = -1;  // 1: a page break, 0: none, -1: not said
        std::int8_t break_after = -1;
        std::string master_page;    // the master page a paragraph of this style starts
        int page_number = 0;        // the number its page takes there (style:page-number), 0: counting on
        std::uint32_t shading = 0;  // fo:background-color of its paragraph properties; 0: not said
        std::int8_t framed = -1;    // a border drawn around it; -1: not said
    };
    static constexpr int kListLevels = 10;
    struct ListLevel {
        ListKind kind = ListKind::itemize;
        bool numbered = false;  // its number's format is given
        NumberStyle style = NumberStyle::decimal;
        std::string prefix;
        std::string suffix;
        std::string bullet;
        int shown = 1;  // levels whose numbers it shows, its own included
        int start = 1;
    };
    struct ListStyle {
        std::array<ListLevel, kListLevels> levels;
    };
    const ListStyle* find_list(const char* name) const;
    static ListLabel label_of(const ListStyle& list, int level);

    const Raw* find(std::string_view name) const;
    Raw resolve(std::string_view name) const;
    double body_size() const;  // points
    double size_ratio(const Raw& resolved, std::string_view name) const;
    bool monospace_font(std::string_view font) const;

    bool shared_ = false;
    Raw* current_ = nullptr;  // the style whose properties are being read
    ListStyle* current_list_ = nullptr;
    ByName<Raw> own_;
    ByName<Raw> shared_styles_;
    Raw default_paragraph_;
    std::unordered_map<std::string, bool> fixed_pitch_fonts_;  // by font face name
    std::unordered_map<std::string, ListStyle> lists_;
    std::unordered_map<std::string, ListStyle> shared_lists_;
    ListStyle outline_;
    bool outline_known_ = false;
    ByName<TextLook> text_looks_;
    ByName<ParagraphLook> paragraph_looks_;
    // The looks asked for last: paragraphs in a row mostly share a style.
    const std::pair<const std::string, TextLook>* last_text_look_ = nullptr;
    const std::pair<const std::string, ParagraphLook>* last_paragraph_look_ = nullptr;
    std::unordered_map<std::string, ColumnWidth> column_widths_;
    std::unordered_map<std::string, ColumnWidth> shared_column_widths_;
    std::string column_style_;  // the table-column style being learnt
    // A table-cell style: the edges it says, and its parent.
    struct CellStyle {
        std::string parent;
        CellLines lines;     // Line::unsaid for an edge it says nothing of
        bool known = false;  // it gives style:table-cell-properties
    };
    ByName<CellStyle> cell_lines_;
    ByName<CellStyle> shared_cell_lines_;
    std::string cell_style_;     // the table-cell style being learnt
    std::string graphic_style_;  // the graphic style being learnt
    std::unordered_map<std::string, ClipLengths> clips_;

    // Whether a paragraph style is (or derives from) a caption style.
    struct Answer {
        bool known = false;
        std::string style;
        std::string_view caption;  // a literal
        bool result = false;
    };
    std::array<Answer, 4> answers_;  // recent answers of is_caption_style
    std::size_t next_answer_ = 0;
};

}  // namespace skelvor::odt
