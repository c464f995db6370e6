#include "docx/reference_scan.h"

#include "package/search.h"

#include <cstring>
#include <utility>
#include <unordered_set>
#include <vector>

namespace skelvor::docx {
namespace {

constexpr std::string_view kMainNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
    "http://purl.oclc.org/ooxml/wordprocessingml/main",
};

// XML text with its five predefined entities and character references
// decoded (as far as the scan needs: ASCII; others are dropped).
std::string decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string_view::npos) break;
        const std::string_view entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp")
            out += '&';
        else if (entity == "lt")
            out += '<';
        else if (entity == "gt")
            out += '>';
        else if (entity == "quot")
            out += '"';
        else if (entity == "apos")
            out += '\'';
        else if (entity.starts_with('#')) {
            const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
            const long code = std::strtol(std::string(entity.substr(hex ? 2 : 1)).c_str(), nullptr, hex ? 16 : 10);
            if (code > 0 && code < 0x80) out += static_cast<char>(code);
        }
        i = end;
    }
    return out;
}

// One tag: its qualified name and whether it closes an element. Its
// attributes are read on request.
struct Tag {
    std::string_view name;
    bool closing = false;
};

// Walks the tags of an XML text in order; comments, CDATA sections,
// processing instructions and declarations are stepped over. A '<' never
// stands raw in text or in an attribute value, so the walk goes from one
// to the next without reading the attributes of tags it does not look at.
class TagWalk {
public:
    explicit TagWalk(std::string_view xml) : xml_(xml) {}

    // The next tag, or false at the end or at a markup that does not close.
    bool next(Tag& tag) {
        while (true) {
            const void* lt = std::memchr(xml_.data() + at_, '<', xml_.size() - at_);
            if (lt == nullptr) return false;
            at_ = static_cast<std::size_t>(static_cast<const char*>(lt) - xml_.data());
            if (at_ + 1 < xml_.size() && xml_[at_ + 1] != '!' && xml_[at_ + 1] != '?') {
                read_name(tag);
                return true;
            }
            const std::string_view rest = xml_.substr(at_);
            if (rest.starts_with("<!--")) {
                if (!skip_past("-->")) return false;
            } else if (rest.starts_with("<![CDATA[")) {
                if (!skip_past("]]>")) return false;
            } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
                if (!skip_past(">")) return false;
            } else {
                read_name(tag);
                return true;
            }
        }
    }

    // The attribute text of the tag just read ("" for none), without the
    // '/' of an empty element; the walk goes on after the tag. Nothing
    // when the tag does not close.
    std::optional<std::string_view> attributes(bool& empty) {
        char quote = 0;
        std::size_t i = at_;
        for (; i < xml_.size(); ++i) {
            const char c = xml_[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (i >= xml_.size()) return std::nullopt;
        empty = i > at_ && xml_[i - 1] == '/';
        const std::string_view text = xml_.substr(at_, i - at_ - (empty ? 1 : 0));
        at_ = i + 1;
        return text;
    }

    // The character data after the tag whose attributes were read last, up
    // to the next tag.
    std::string_view text() const {
        const std::size_t end = xml_.find('<', at_);
        return xml_.substr(at_, end == std::string_view::npos ? xml_.size() - at_ : end - at_);
    }

private:
    bool skip_past(std::string_view end) {
        const std::size_t found = xml_.find(end, at_);
        if (found == std::string_view::npos) return false;
        at_ = found + end.size();
        return true;
    }
    void read_name(Tag& tag) {
        std::size_t i = at_ + 1;
        tag.closing = i < xml_.size() && xml_[i] == '/';
        if (tag.closing) ++i;
        const std::size_t start = i;
        while (i < xml_.size() && xml_[i] != '>' && xml_[i] != '/' && xml_[i] != ' ' && xml_[i] != '\t' &&
               xml_[i] != '\n' && xml_[i] != '\r')
            ++i;
        tag.name = xml_.substr(start, i - start);
        at_ = i;
    }

    std::string_view xml_;
    std::size_t at_ = 0;
};

// The value of the attribute `name` in a tag's attribute text, undecoded.
std::optional<std::string_view> attribute_text(std::string_view attributes, std::string_view name) {
    for (std::size_t at = 0; (at = attributes.find(name, at)) != std::string_view::npos; at += name.size()) {
        if (at == 0 || (attributes[at - 1] != ' ' && attributes[at - 1] != '\t' && attributes[at - 1] != '\n' &&
                        attributes[at - 1] != '\r'))
            continue;
        std::size_t i = at + name.size();
        while (i < attributes.size() && (attributes[i] == ' ' || attributes[i] == '\t')) ++i;
        if (i >= attributes.size() || attributes[i] != '=') continue;
        ++i;
        while (i < attributes.size() && (attributes[i] == ' ' || attributes[i] == '\t')) ++i;
        if (i >= attributes.size() || (attributes[i] != '"' && attributes[i] != '\'')) continue;
        const std::size_t end = attributes.find(attributes[i], i + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return attributes.substr(i + 1, end - i - 1);
    }
    return std::nullopt;
}

// The prefix the root element binds to Word's main namespace, with its
// colon ("w:"); nothing when it binds none.
std::optional<std::string> main_prefix(std::string_view xml) {
    TagWalk walk(xml);
    Tag root;
    if (!walk.next(root) || root.closing) return std::nullopt;
    bool empty = false;
    const std::optional<std::string_view> text = walk.attributes(empty);
    if (!text) return std::nullopt;
    const std::string_view attributes = *text;
    for (std::size_t at = 0; (at = attributes.find("xmlns:", at)) != std::string_view::npos; at += 6) {
        const std::size_t eq = attributes.find('=', at);
        if (eq == std::string_view::npos) break;
        std::string_view prefix = attributes.substr(at + 6, eq - at - 6);
        while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.remove_suffix(1);
        const std::optional<std::string_view> uri = attribute_text(attributes.substr(at - 1),
                                                                   "xmlns:" + std::string(prefix));
        if (!uri) continue;
        for (std::string_view main : kMainNamespaces)
            if (*uri == main) return std::string(prefix) + ":";
    }
    return std::nullopt;
}

struct Scan {
    struct Paragraph {
        std::string style;
        std::vector<std::string> bookmarks;
        bool sequence = false;
    };
    Styles* styles = nullptr;
    std::unordered_map<std::string, Target> targets;
    std::vector<Paragraph> paragraphs;
    std::vector<std::string> instructions;  // of the open complex fields

    void instruction(std::string_view text) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (text.starts_with("SEQ ") && !paragraphs.empty()) paragraphs.back().sequence = true;
    }
    void field_char(std::string_view type) {
        if (type == "begin") {
            instructions.emplace_back();
        } else if (!instructions.empty() && (type == "separate" || type == "end")) {
            instruction(instructions.back());
            instructions.back().clear();
            if (type == "end") instructions.pop_back();
        }
    }
    void end_paragraph() {
        if (paragraphs.empty()) return;
        Paragraph p = std::move(paragraphs.back());
        paragraphs.pop_back();
        if (p.bookmarks.empty()) return;
        const bool heading = styles->heading_level(p.style) > 0;
        if (!heading && !p.sequence) return;
        for (std::string& b : p.bookmarks) {
            targets.try_emplace(std::move(b), heading ? Target::heading : Target::caption);
        }
    }
};

}  // namespace

std::optional<Citation> citation_of(std::string_view instruction) {
    std::vector<std::string_view> words;
    while (!instruction.empty() && words.size() < 16) {
        const std::size_t start = instruction.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        instruction.remove_prefix(start);
        const std::size_t end = std::min(instruction.find(' '), instruction.size());
        words.push_back(instruction.substr(0, end));
        instruction.remove_prefix(end);
    }
    if (words.size() < 2 || words[1].starts_with('\\')) return std::nullopt;
    Citation c;
    if (words[0] == "PAGEREF")
        c.page = true;
    else if (words[0] != "REF")
        return std::nullopt;
    c.name = words[1];
    for (std::size_t i = 2; i < words.size(); ++i) {
        if (words[i] == "\\r" || words[i] == "\\n" || words[i] == "\\w") c.number = true;
    }
    return c;
}

std::optional<LinkField> hyperlink_of(std::string_view instruction) {
    // Arguments: quoted, or up to the next blank.
    std::vector<std::string> words;
    std::vector<bool> quoted;
    std::size_t i = 0;
    while (i < instruction.size() && words.size() < 16) {
        while (i < instruction.size() && instruction[i] == ' ') ++i;
        if (i == instruction.size()) break;
        std::string word;
        quoted.push_back(instruction[i] == '"');
        if (quoted.back()) {
            for (++i; i < instruction.size() && instruction[i] != '"'; ++i) {
                if (instruction[i] == '\\' && i + 1 < instruction.size() &&
                    (instruction[i + 1] == '\\' || instruction[i + 1] == '"')) {
                    ++i;
                }
                word += instruction[i];
            }
            ++i;
        } else {
            while (i < instruction.size() && instruction[i] != ' ') word += instruction[i++];
        }
        words.push_back(std::move(word));
    }
    if (words.empty() || words[0] != "HYPERLINK") return std::nullopt;
    LinkField link;
    for (std::size_t w = 1; w < words.size(); ++w) {
        if (words[w] == "\\l" && w + 1 < words.size()) {
            link.bookmark = words[++w];
        } else if ((words[w] == "\\o" || words[w] == "\\t") && w + 1 < words.size()) {
            ++w;  // a tip or a window: nothing the PDF keeps
        } else if ((quoted[w] || !words[w].starts_with('\\')) && link.address.empty()) {
            link.address = words[w];
        }
    }
    if (link.address.empty() && link.bookmark.empty()) return std::nullopt;
    return link;
}

namespace {

// The XML names the scan looks for, under the prefix of Word's namespace.
struct Names {
    explicit Names(const std::string& prefix)
        : prefix(prefix),
          val(prefix + "val"),
          name(prefix + "name"),
          instr(prefix + "instr"),
          char_type(prefix + "fldCharType"),
          instr_text("<" + prefix + "instrText"),
          bookmark("<" + prefix + "bookmarkStart"),
          paragraph("<" + prefix + "p"),
          paragraph_end("</" + prefix + "p>") {}
    std::string prefix, val, name, instr, char_type, instr_text, bookmark, paragraph, paragraph_end;
};

std::optional<std::string> value(std::string_view attributes, const std::string& name) {
    std::optional<std::string_view> text = attribute_text(attributes, name);
    return text ? std::optional<std::string>(decoded(*text)) : std::nullopt;
}

// The names REF and PAGEREF fields cite, found by the names of instruction
// elements and attributes rather than by walking every tag. The pieces of a
// complex field's instruction are the instrText elements with no fldChar
// between them.
std::unordered_set<std::string> cited_names(std::string_view xml, const Names& n) {
    std::unordered_set<std::string> cited;
    auto cite = [&cited](std::string_view instruction) {
        if (std::optional<Citation> c = citation_of(instruction)) cited.emplace(c->name);
    };
    std::string pending;  // a complex field's instruction so far
    std::size_t pending_end = std::string_view::npos;
    for (std::size_t at = 0;
         (at = find_by_pair(xml, n.instr, at, n.prefix.size() + 1, n.prefix.size() + 3)) != std::string_view::npos;
         at += n.instr.size()) {
        const std::size_t tag = at - 1;
        if (at > 0 && xml.compare(tag, n.instr_text.size(), n.instr_text) == 0) {
            TagWalk walk(xml.substr(tag));
            Tag t;
            bool empty = false;
            if (!walk.next(t) || t.name != n.instr_text.substr(1) || !walk.attributes(empty)) continue;
            if (pending_end == std::string_view::npos ||
                find_by_pair(xml.substr(0, tag), "fldChar", pending_end, 2, 3) != std::string_view::npos) {
                cite(pending);
                pending.clear();
            }
            const std::string_view text = empty ? std::string_view() : walk.text();
            if (pending.size() < 4096) pending += decoded(text);
            pending_end = static_cast<std::size_t>(text.data() + text.size() - xml.data());
            if (empty) pending_end = tag + 1;
        } else if (at > 0 &&
                   (xml[at - 1] == ' ' || xml[at - 1] == '\t' || xml[at - 1] == '\n' || xml[at - 1] == '\r')) {
            // An attribute (fldSimple's): the text of a tag from here on.
            const std::size_t end = xml.find('>', at);
            if (end == std::string_view::npos) break;
            if (std::optional<std::string> v = value(xml.substr(at - 1, end - at + 1), n.instr)) cite(*v);
        }
    }
    cite(pending);
    return cited;
}

// The start of the paragraph that holds the position `at`, and its end
// after its closing tag; nothing when `at` stands outside a paragraph or
// beside paragraphs nested in it.
std::optional<std::pair<std::size_t, std::size_t>> paragraph_around(std::string_view xml, std::size_t at,
                                                                    const Names& n) {
    std::size_t start = at;
    while (true) {
        start = xml.rfind(n.paragraph, start == 0 ? 0 : start - 1);
        if (start == std::string_view::npos) return std::nullopt;
        const std::size_t after = start + n.paragraph.size();
        if (after < xml.size() && (xml[after] == '>' || xml[after] == ' ' || xml[after] == '/' || xml[after] == '\t' ||
                                   xml[after] == '\n' || xml[after] == '\r'))
            break;
        if (start == 0) return std::nullopt;
    }
    const std::size_t close = find_text(xml, n.paragraph_end, at);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view before = xml.substr(start, at - start), inside = xml.substr(at, close - at);
    if (before.find(n.paragraph_end) != std::string_view::npos) return std::nullopt;
    for (std::size_t p = 0; (p = inside.find(n.paragraph, p)) != std::string_view::npos; p += n.paragraph.size()) {
        const char c = p + n.paragraph.size() < inside.size() ? inside[p + n.paragraph.size()] : '>';
        if (c == '>' || c == ' ' || c == '/' || c == '\t' || c == '\n' || c == '\r') return std::nullopt;
    }
    return std::make_pair(start, close + n.paragraph_end.size());
}

// Walks the tags of paragraphs for their styles, bookmarks and fields.
void scan_paragraph(std::string_view xml, const Names& n, Scan& scan) {
    TagWalk walk(xml);
    Tag tag;
    bool empty = false;
    while (walk.next(tag)) {
        if (!tag.name.starts_with(n.prefix)) continue;
        const std::string_view l = tag.name.substr(n.prefix.size());
        if (tag.closing) {
            if (l == "p") scan.end_paragraph();
            continue;
        }
        if (l != "p" && l != "pStyle" && l != "bookmarkStart" && l != "fldSimple" && l != "instrText" && l != "fldChar")
            continue;
        const std::optional<std::string_view> attributes = walk.attributes(empty);
        if (!attributes) break;
        if (l == "p") {
            scan.paragraphs.emplace_back();
            if (empty) scan.end_paragraph();
        } else if (scan.paragraphs.empty()) {
            continue;
        } else if (l == "pStyle") {
            if (scan.paragraphs.back().style.empty()) {
                if (std::optional<std::string> v = value(*attributes, n.val)) scan.paragraphs.back().style = *v;
            }
        } else if (l == "bookmarkStart") {
            if (std::optional<std::string> v = value(*attributes, n.name))
                scan.paragraphs.back().bookmarks.push_back(*v);
        } else if (l == "fldSimple") {
            if (std::optional<std::string> v = value(*attributes, n.instr)) scan.instruction(*v);
        } else if (l == "instrText") {
            if (!empty && !scan.instructions.empty() && scan.instructions.back().size() < 4096) {
                scan.instructions.back() += decoded(walk.text());
            }
        } else if (l == "fldChar") {
            if (std::optional<std::string> v = value(*attributes, n.char_type)) scan.field_char(*v);
        }
    }
}

}  // namespace

std::unordered_map<std::string, Target> cited_targets(std::string_view xml, Styles& styles) {
    const std::optional<std::string> prefix = main_prefix(xml);
    if (!prefix) return {};
    const Names n(*prefix);
    const std::unordered_set<std::string> cited = cited_names(xml, n);
    if (cited.empty()) return {};
    Scan scan;
    scan.styles = &styles;
    // Each cited bookmark's paragraph is walked, once; every tag when the
    // text holds markup that is not markup (comments, CDATA, a document
    // type) or a cited
    // bookmark stands beside paragraphs nested in its own.
    bool walk_all = find_by_pair(xml, "<!", 0, 0, 1) != std::string_view::npos;
    std::size_t walked_to = 0;
    for (std::size_t at = 0; !walk_all && (at = find_by_pair(xml, n.bookmark, at, n.bookmark.size() - 6,
                                                             n.bookmark.size() - 5)) != std::string_view::npos;
         at += n.bookmark.size()) {
        if (at < walked_to) continue;
        TagWalk walk(xml.substr(at));
        Tag tag;
        bool empty = false;
        std::optional<std::string_view> attributes;
        if (!walk.next(tag) || tag.name != n.bookmark.substr(1) || !(attributes = walk.attributes(empty))) continue;
        const std::optional<std::string> name = value(*attributes, n.name);
        if (!name || !cited.contains(*name)) continue;
        const auto paragraph = paragraph_around(xml, at, n);
        if (!paragraph) {
            walk_all = true;
            break;
        }
        scan.paragraphs.clear();
        scan.instructions.clear();
        scan_paragraph(xml.substr(paragraph->first, paragraph->second - paragraph->first), n, scan);
        walked_to = paragraph->second;
    }
    if (walk_all) {
        scan = Scan();
        scan.styles = &styles;
        scan_paragraph(xml, n, scan);
    }
    std::unordered_map<std::string, Target> found;
    for (auto& [name, target] : scan.targets) {
        if (cited.contains(name)) found.emplace(name, target);
    }
    return found;
}

}  // namespace skelvor::docx
