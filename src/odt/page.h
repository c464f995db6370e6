// The page of an OpenDocument text: page layouts and master pages (paper,
// margins, heads and feet, page numbers, columns) and the looks of the
// body and of top-level headings, from styles.xml; and, as the body is
// read, the master pages its paragraphs switch to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "latex/writer.h"
#include "odt/styles.h"

namespace skelvor::odt {

class PageStyles {
public:
    // Learns what styles.xml says of the page; `styles` (learnt from the
    // same part) gives the paragraphs and spans of heads and feet their
    // alignment and look.
    void learn(std::string_view styles_xml, Styles& styles);
    bool known() const { return learnt_; }

    // The page style of a master page; the first page of one whose next
    // style is another shows its own heads and feet, later pages the next
    // style's. nullptr for an unknown name.
    const PageStyle* master(std::string_view name);
    // The master page of the first page when no paragraph names one; the
    // office suite's default page where the styles state none.
    const PageStyle* default_master();
    // The look of the body and of top-level headings; `body_style`: the
    // paragraph style most of the body is set in (empty: the document's
    // body text style).
    skelvor::BodyLook body_look(std::string_view body_style = {}) const;

    // A raw style's properties, before its parents are read.
    struct Raw {
        std::string parent;
        double size_pt = 0;
        double size_percent = 0;
        std::string font;
        int bold = -1;
        int italic = -1;
        std::uint32_t color = 0;
        int align = -1;
        double margin_top = -1;  // millimetres; -1: not said
        double margin_bottom = -1;
        double indent = -1;
    };
    struct Layout {
        PageStyle page;
        double head_height = 0;  // the head's least height and its spacing, millimetres
        double head_space = 0;
        double foot_height = 0;
        double foot_space = 0;
        bool head_rule = false;
        bool foot_rule = false;
    };
    struct Master {
        std::string layout;
        std::string next;
        std::optional<RunningPart> head, head_left, head_first, foot, foot_left, foot_first;
    };

private:
    PageStyle page_of(const Master& m, const Master* next) const;
    Raw resolved(std::string_view name) const;

    std::unordered_map<std::string, Raw> styles_;
    Raw default_;
    std::unordered_map<std::string, std::string> fonts_;  // font face name: family
    std::unordered_map<std::string, Layout> layouts_;
    std::unordered_map<std::string, Master> masters_;
    std::string first_master_;
    std::unordered_map<std::string, PageStyle> made_;
    bool learnt_ = false;  // styles.xml was read
};

}  // namespace skelvor::odt
