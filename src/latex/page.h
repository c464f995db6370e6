// The page as a document sets it, in neutral records: paper, margins,
// running heads and feet, page numbers, columns, and the look of the body
// and of top-level headings. Readers fill them from their formats; the
// writer turns them into the preamble's page lines and, where the page
// changes inside the document, into the body's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace skelvor {

enum class NumberStyle : std::uint8_t;

// A piece of a running head or foot.
enum class RunningKind : std::uint8_t {
    text,         // `text` as it stands
    page_number,  // the number of the page it stands on
    page_count,   // the number of pages of the document
    chapter,      // the title of the current top-level heading
    picture,      // a picture: `text` is its file name under the image directory
    tab,          // a tab: moves on to the next part (left, centre, right)
};

struct RunningPiece {
    RunningKind kind = RunningKind::text;
    std::string text;
    int style = 0;      // StyleBits of text
    double width = 0;   // a picture's width in millimetres, 0: unknown
    double height = 0;  // and its height
    bool operator==(const RunningPiece&) const = default;
};

// One paragraph of a running head or foot.
struct RunningParagraph {
    std::vector<RunningPiece> pieces;
    std::uint8_t align = 0;  // an Align: where the paragraph stands
    bool operator==(const RunningParagraph&) const = default;
};

// A running head or foot: its paragraphs, and a rule the document draws
// under a head or over a foot.
struct RunningPart {
    std::vector<RunningParagraph> paragraphs;
    bool rule = false;
    bool empty() const { return paragraphs.empty() && !rule; }
    bool operator==(const RunningPart&) const = default;
};

// The heads and feet of a kind of page.
struct Running {
    RunningPart head;
    RunningPart foot;
    bool empty() const { return head.empty() && foot.empty(); }
    bool operator==(const Running&) const = default;
};

// Where a part of the document with a page style of its own begins.
enum class PageStart : std::uint8_t {
    next_page,   // on a new page
    odd_page,    // on the next odd page
    even_page,   // on the next even page
    continuous,  // where the text stands: only columns change
};

// A page style. Lengths in millimetres; 0 where the document says nothing
// (for the margins: a length of 0 that the document says is kept as 0 by
// `margins_given`).
struct PageStyle {
    double width = 0;
    double height = 0;
    bool margins_given = false;
    double top = 0;  // from the paper's edge to the body
    double bottom = 0;
    double left = 0;
    double right = 0;
    double head_distance = 0;  // from the paper's top edge to the head; 0: not said
    double foot_distance = 0;  // from the paper's bottom edge to the foot; 0: not said
    // Page numbers: how they are written where the style says, and the
    // number the style's first page takes (0: counting on).
    std::optional<NumberStyle> numbers;
    int first_number = 0;
    // Text columns of the body.
    int columns = 1;
    double column_gap = 0;
    bool column_rule = false;
    // Heads and feet: of every page (of right-hand pages where `even`
    // is given), of left-hand pages (`even`), of the first page.
    Running pages;
    std::optional<Running> even;
    std::optional<Running> first;
};

// The family of the body's font.
enum class FontFamily : std::uint8_t { unknown, serif, sans, mono };

// The look of top-level headings as the document's heading style gives it.
struct ChapterLook {
    bool known = false;
    double size = 0;  // points, 0: not said
    int style = 0;    // StyleBits
    std::uint32_t color = 0;
    std::uint8_t align = 0;   // an Align
    double space_before = 0;  // points
    double space_after = 0;
};

// The look of the body: the default paragraph's size and font, and how
// paragraphs are set apart.
struct BodyLook {
    double size = 0;  // points, 0: not said
    FontFamily family = FontFamily::unknown;
    // The body's paragraphs are set apart by this space (points) and no
    // first-line indent; 0: LaTeX's indented paragraphs.
    double paragraph_space = 0;
    bool indented = true;  // false: no first-line indent
    ChapterLook chapter;
};

// The nearest font family to a font's name: TeX Gyre's clones of the
// fonts of office suites go by their families.
FontFamily font_family_of(std::string_view font);

}  // namespace skelvor
