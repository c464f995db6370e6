#include "docx/reader_state.h"

namespace skelvor::docx {

// ---- fields ----------------------------------------------------------------------

bool shows_last_value(std::string_view instruction) { return !instruction.empty() && !instruction.starts_with("FORM"); }

void State::field_char(const char** attrs) {
    const char* type = attr(attrs, Ns::w, "fldCharType");
    if (type == nullptr) return;
    if (std::strcmp(type, "begin") == 0) {
        flush_text();
        fields.push_back({});
        ++instruction_fields;
    } else if (std::strcmp(type, "separate") == 0 && !fields.empty() && !fields.back().result) {
        fields.back().result = true;
        --instruction_fields;
        std::string_view instr = fields.back().instruction;
        while (!instr.empty() && instr.front() == ' ') instr.remove_prefix(1);
        if (const std::optional<IndexKind> kind = index_of(instr); kind && instruction_fields == 0 && mute_depth == 0) {
            // Its result stays unwritten, as if still its instruction.
            flush_text();
            fields.back().index = true;
            ++instruction_fields;
            ++index_results;
            if (!waiting_index) {
                waiting_index = kind;
                contents_title.clear();
            }
        } else if (instr.starts_with("SEQ ") && instruction_fields == 0) {
            fields.back().sequence = true;
            w->begin_sequence();
        } else if (begin_reference(instr)) {
            fields.back().reference = true;
            fields.back().paragraph = paragraphs.size();
        } else if (begin_link_field(instr)) {
            fields.back().link = true;
            fields.back().paragraph = paragraphs.size();
        } else if (instruction_fields == 0 && shows_last_value(instr)) {
            diagnostics->count(Lost::field);
        }
    } else if (std::strcmp(type, "end") == 0 && !fields.empty()) {
        flush_text();
        if (!fields.back().result || fields.back().index) --instruction_fields;
        if (fields.back().index) --index_results;
        if (fields.back().sequence) w->end_sequence();
        if (fields.back().reference) w->end_reference();
        if (fields.back().link) w->end_link();
        fields.pop_back();
    }
}

// The index a TOC field makes: of the captions of one SEQ sequence (\c,
// figures or tables by the sequence's name), else of the headings; none for
// other fields and for captions LaTeX does not list.
ContentsLook State::contents_look() {
    ContentsLook look{};
    for (std::size_t level = 0; level < look.size(); ++level) {
        const std::string name = "toc " + std::to_string(level + 1);
        if (const Style* style = styles.named(name)) look[level] = style->run.bits();
    }
    return look;
}

std::optional<IndexKind> State::index_of(std::string_view instruction) {
    if (!instruction.starts_with("TOC") || (instruction.size() > 3 && instruction[3] != ' ' && instruction[3] != '\\'))
        return std::nullopt;
    const std::size_t c = instruction.find("\\c");
    if (c == std::string_view::npos) return IndexKind::contents;
    std::string_view name = instruction.substr(c + 2);
    while (!name.empty() && (name.front() == ' ' || name.front() == '"')) name.remove_prefix(1);
    std::string lowered;
    for (char ch : name.substr(0, 8)) lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (std::string_view figure : {"fig", "abb", "ill", "bild", "image", "photo", "chart", "diagram"}) {
        if (lowered.starts_with(figure)) return IndexKind::figures;
    }
    if (lowered.starts_with("tab")) return IndexKind::tables;
    return std::nullopt;
}

// ---- cross-references ------------------------------------------------------------

// A field citing a bookmark of a heading or a caption: the writer takes its
// result as the reference's text.
bool State::begin_reference(std::string_view instruction) {
    if (targets.empty() || mute_depth > 0 || instruction_fields > 0) return false;
    const std::optional<Citation> c = citation_of(instruction);
    if (!c) return false;
    auto it = targets.find(std::string(c->name));
    if (it == targets.end()) return false;
    RefForm form = RefForm::text;
    if (c->page)
        form = RefForm::page;
    else if (c->number)
        form = RefForm::number;
    else if (it->second == Target::caption)
        form = RefForm::word_and_number;
    if (form == RefForm::text) return false;
    w->begin_reference(form, "b:" + it->first);
    return true;
}

// A HYPERLINK field: its result is the link's text.
bool State::begin_link_field(std::string_view instruction) {
    if (mute_depth > 0 || instruction_fields > 0) return false;
    const std::optional<LinkField> link = hyperlink_of(instruction);
    if (!link) return false;
    flush_text();
    if (link->address.empty())
        w->begin_internal_link(link->bookmark);
    else if (link->bookmark.empty())
        w->begin_link(link->address);
    else
        w->begin_link(link->address + "#" + link->bookmark);
    return true;
}

// w:hyperlink: to the address of its relationship (and the place w:anchor
// names there), else to the bookmark w:anchor names.
void State::begin_link(const char** attrs) {
    const char* id = attr(attrs, Ns::r, "id");
    const char* anchor = attr(attrs, Ns::w, "anchor");
    std::string address;
    if (id != nullptr && link_relationships != nullptr) {
        auto it = link_relationships->find(id);
        if (it != link_relationships->end() && it->second.external) address = it->second.target;
    }
    if (address.empty() && anchor != nullptr) {
        w->begin_internal_link(anchor);
        return;
    }
    if (anchor != nullptr && *anchor != '\0') {
        address += '#';
        address += anchor;
    }
    w->begin_link(address);  // none: the text stays
}

// A field running on past its paragraph ends its reference with it.
void State::end_references_of_paragraph() {
    for (Field& f : fields) {
        if (f.reference && f.paragraph == paragraphs.size()) {
            f.reference = false;
            w->end_reference();
        }
        if (f.link && f.paragraph == paragraphs.size()) {
            f.link = false;
            w->end_link();
        }
    }
}

}  // namespace skelvor::docx
