// What the reader learns of a document's styles: the character formatting
// of text styles, the kind of each list style's first level, and the
// parent chain of paragraph styles. content.xml's own styles take
// precedence over those of styles.xml.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "latex/writer.h"
#include "lists/string_list.h"

namespace skelvor::odt {

class Styles {
public:
    // While set, styles are learnt as the shared ones (styles.xml).
    void set_learning_shared(bool shared) { shared_ = shared; }

    void learn_style(const char** attrs);            // style:style
    void learn_text_properties(const char** attrs);  // style:text-properties
    void learn_list_style(const char** attrs);       // text:list-style
    void learn_list_level(const char** attrs, ListKind kind);
    // style:table-column-properties of the table-column style learnt last.
    void learn_column_width(ColumnWidth width);

    // Style bits of a text style; 0 for none or an unknown name.
    int text_bits(const char* name) const;
    ListKind list_kind(const char* name) const;
    // Width a table-column style gives; 0 for none or an unknown name.
    ColumnWidth column_width(const char* name) const;
    // Whether the paragraph style is, or derives from, `caption`.
    bool is_caption_style(const char* style, std::string_view caption);
    bool derives_from(std::string_view style, std::string_view caption) const;

private:
    StyleList& text_list() { return shared_ ? shared_text_ : text_; }
    StyleList& list_list() { return shared_ ? shared_list_ : list_; }

    bool shared_ = false;
    StyleList text_;
    StyleList list_;
    StyleList shared_text_;
    StyleList shared_list_;
    std::unordered_map<std::string, std::string, NameHash, std::equal_to<>> parents_;
    std::unordered_map<std::string, ColumnWidth, NameHash, std::equal_to<>> column_widths_;
    std::unordered_map<std::string, ColumnWidth, NameHash, std::equal_to<>> shared_column_widths_;
    std::string column_style_;  // the table-column style being learnt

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
