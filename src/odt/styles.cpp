#include "odt/styles.h"

#include <cstring>

#include "package/attributes.h"

namespace skelvor::odt {
namespace {

const StyleNode* find_style(const StyleList& own, const StyleList& shared, const char* name) {
    if (const StyleNode* n = own.find(name)) return n;
    return shared.find(name);
}

}  // namespace

void Styles::learn_style(const char** attrs) {
    const char* family = attr_value(attrs, "style:family");
    column_style_.clear();
    if (family != nullptr && std::strcmp(family, "table-column") == 0) {
        const char* name = attr_value(attrs, "style:name");
        if (name != nullptr) column_style_ = name;
        return;
    }
    if (family == nullptr || (std::strcmp(family, "text") != 0 && std::strcmp(family, "paragraph") != 0)) return;
    const char* name = attr_value(attrs, "style:name");
    text_list().append(name, 0);
    const char* parent = attr_value(attrs, "style:parent-style-name");
    for (Answer& a : answers_) a.known = false;
    if (name != nullptr && parent != nullptr) {
        if (shared_) parents_.try_emplace(name, parent);
        else parents_.insert_or_assign(name, parent);
    }
}

void Styles::learn_text_properties(const char** attrs) {
    struct Rule {
        const char* attribute;
        const char* value;
        int bit;
    };
    static constexpr Rule kRules[] = {
        {"fo:font-weight", "bold", STYLE_BOLD},
        {"fo:font-style", "italic", STYLE_ITALIC},
        {"style:text-underline-style", "solid", STYLE_UNDERLINE},
        {"fo:font-variant", "small-caps", STYLE_SMALL_CAPS},
    };
    StyleNode* tail = text_list().tail();
    for (const Rule& r : kRules) {
        const char* v = attr_value(attrs, r.attribute);
        if (v != nullptr && std::strcmp(v, r.value) == 0) tail->flags |= r.bit;
    }
}

void Styles::learn_list_style(const char** attrs) {
    const char* name = attr_value(attrs, "style:name");
    if (name != nullptr) list_list().append(name, -1);
}

void Styles::learn_list_level(const char** attrs, ListKind kind) {
    const char* level = attr_value(attrs, "text:level");
    if (level != nullptr && std::strcmp(level, "1") == 0) {
        list_list().tail()->flags = kind == ListKind::enumerate ? 1 : 0;
    }
}

void Styles::learn_column_width(ColumnWidth width) {
    if (column_style_.empty() || !(width.value > 0)) return;
    if (shared_) shared_column_widths_.try_emplace(column_style_, width);
    else column_widths_.insert_or_assign(column_style_, width);
}

ColumnWidth Styles::column_width(const char* name) const {
    if (name == nullptr) return {};
    auto it = column_widths_.find(std::string_view(name));
    if (it != column_widths_.end()) return it->second;
    it = shared_column_widths_.find(std::string_view(name));
    return it != shared_column_widths_.end() ? it->second : ColumnWidth{};
}

int Styles::text_bits(const char* name) const {
    const StyleNode* style = find_style(text_, shared_text_, name);
    return style == nullptr || style->flags <= 0 ? 0 : style->flags;
}

ListKind Styles::list_kind(const char* name) const {
    const StyleNode* style = find_style(list_, shared_list_, name);
    return style != nullptr && style->flags == 1 ? ListKind::enumerate : ListKind::itemize;
}

bool Styles::is_caption_style(const char* style, std::string_view caption) {
    // Every paragraph asks, and most documents use a handful of styles: the
    // last answers are kept (and forgotten whenever a style is learnt).
    std::string_view s = style == nullptr ? std::string_view() : style;
    for (const Answer& a : answers_) {
        if (a.known && a.caption == caption && a.style == s) return a.result;
    }
    bool result = derives_from(s, caption);
    Answer& slot = answers_[next_answer_++ % answers_.size()];
    slot.known = true;
    slot.style.assign(s);
    slot.caption = caption;
    slot.result = result;
    return result;
}

bool Styles::derives_from(std::string_view s, std::string_view caption) const {
    for (int hops = 0; hops < 16 && !s.empty(); ++hops) {
        if (s == caption) return true;
        auto it = parents_.find(s);
        if (it == parents_.end()) return false;
        s = it->second;
    }
    return false;
}

}  // namespace skelvor::odt
