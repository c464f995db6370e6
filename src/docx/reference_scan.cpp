#include "docx/reference_scan.h"

#include "package/search.h"

#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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
    // Its first word is REF or PAGEREF: most instructions hold neither.
    if (instruction.find("REF") == std::string_view::npos) return std::nullopt;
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
    // Its first word is HYPERLINK, which no escape in a quoted word makes.
    if (instruction.find("HYPERLINK") == std::string_view::npos) return std::nullopt;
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

// The decoded value of the attribute `name`: the attribute's own text
// where it holds no reference, else decoded into `buffer`.
std::optional<std::string_view> value(std::string_view attributes, const std::string& name, std::string& buffer) {
    std::optional<std::string_view> text = attribute_text(attributes, name);
    if (!text || text->find('&') == std::string_view::npos) return text;
    buffer = decoded(*text);
    return std::string_view(buffer);
}

// The bytes that end an XML name in a tag: '>', '/' and blanks.
struct NameEnds {
    bool at[256] = {};
    constexpr NameEnds() {
        for (unsigned char c : {'>', '/', ' ', '\t', '\n', '\r'}) at[c] = true;
    }
};
constexpr NameEnds kNameEnds;

// The place of the '>' that ends the tag whose attributes begin at
// `text[at]`, past quoted values (which may hold one); npos when the text
// ends first.
std::size_t tag_end(std::string_view text, std::size_t at) {
    while (at < text.size()) {
#if defined(__SSE2__)
        const __m128i gt = _mm_set1_epi8('>'), dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\'');
        while (at + 16 <= text.size()) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
            const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_or_si128(_mm_cmpeq_epi8(b, gt), _mm_or_si128(_mm_cmpeq_epi8(b, dq), _mm_cmpeq_epi8(b, sq)))));
            if (mask != 0) {
                at += static_cast<std::size_t>(__builtin_ctz(mask));
                break;
            }
            at += 16;
        }
#endif
        while (at < text.size() && text[at] != '>' && text[at] != '"' && text[at] != '\'') ++at;
        if (at >= text.size()) return std::string_view::npos;
        if (text[at] == '>') return at;
        const void* close = std::memchr(text.data() + at + 1, text[at], text.size() - at - 1);
        if (close == nullptr) return std::string_view::npos;
        at = static_cast<std::size_t>(static_cast<const char*>(close) - text.data()) + 1;
    }
    return std::string_view::npos;
}

// The names whose attributes or text the walk reads.
bool read_whole(std::string_view local) {
    switch (local.size()) {
    case 1: return local == "p";
    case 6: return local == "pStyle";
    case 7: return local == "fldChar";
    case 9: return local == "fldSimple" || local == "instrText";
    case 13: return local == "bookmarkStart";
    default: return false;
    }
}

}  // namespace

// The walk over the tags of the main part, piece by piece: a tag, or the
// text of an instruction, that runs over the end of a piece is held until
// the next one completes it.
struct ReferenceLook::Walk {
    std::string held;        // the start of a markup the last piece did not complete
    bool ended = false;      // a markup that never closes ended the walk
    bool root_read = false;  // the root's tag, which binds the prefix, has been read
    std::optional<Names> n;  // the names under the prefix of Word's namespace
    Scan scan;               // styles, bookmarks and fields of the open paragraphs
    // Bookmarks of paragraphs that may be targets: a heading's style or a
    // SEQ field, known at the paragraph's end; styles are read at the end.
    struct Candidate {
        std::string name;
        std::string style;
        bool sequence = false;
    };
    std::vector<Candidate> candidates;
    std::unordered_set<std::string> cited;
    std::string pending;                // a complex field's instruction so far
    std::string buffer;                 // an attribute's value decoded
    bool field_char_since_text = true;  // a fldChar stood since the last instrText

    void cite(std::string_view instruction) {
        if (std::optional<Citation> c = citation_of(instruction)) cited.emplace(c->name);
    }
    void end_paragraph() {
        if (scan.paragraphs.empty()) return;
        Scan::Paragraph& p = scan.paragraphs.back();
        for (std::string& b : p.bookmarks) candidates.push_back({std::move(b), p.style, p.sequence});
        scan.paragraphs.pop_back();
    }
    // Whether the markup at `text[at]` is a tag the walk passes on its
    // first letters: a name outside Word's prefix, or one whose local name
    // begins otherwise than any the walk reads (p, pStyle, fldChar,
    // fldSimple, instrText, bookmarkStart; of closing tags p and fldChar).
    // False when it is not known yet.
    bool passed(std::string_view text, std::size_t at) const {
        if (!root_read || !n) return false;
        const std::size_t left = text.size() - at;
        const char* c = text.data() + at;
        if (left < 2 || c[1] == '?' || c[1] == '!') return false;
        const std::size_t from = c[1] == '/' ? 2 : 1;
        const std::string& prefix = n->prefix;
        if (left < from + prefix.size() + 2) return false;
        for (std::size_t k = 0; k < prefix.size(); ++k) {
            if (c[from + k] != prefix[k]) return true;
        }
        const char first = c[from + prefix.size()];
        const char second = c[from + prefix.size() + 1];
        if (first == 'p') {
            return !(second == 'S' || second == '>' || second == '/' || second == ' ' || second == '\t' ||
                     second == '\n' || second == '\r');
        }
        if (first == 'f') return second != 'l';
        if (from == 2) return true;
        return !((first == 'i' && second == 'n') || (first == 'b' && second == 'o'));
    }
    // Whether the '<' at `c` may begin a markup passed() does not pass: a
    // declaration, a comment or a processing instruction, or a tag whose
    // first two letters where a local name under the prefix would begin
    // (p but not pPr or proofErr, fl, in, bo; after a slash p but not pPr,
    // and fl) may begin a name the walk reads. `c` has the prefix's size
    // and four bytes more after it.
    static bool may_read(const char* c, std::size_t p) {
        const char s = c[1];
        if (s == '!' || s == '?') return true;
        if (s == '/') return (c[p + 2] == 'p' && c[p + 3] != 'P') || (c[p + 2] == 'f' && c[p + 3] == 'l');
        const char second = c[p + 2];
        switch (c[p + 1]) {
        case 'p': return second != 'P' && second != 'r';
        case 'f': return second == 'l';
        case 'i': return second == 'n';
        case 'b': return second == 'o';
        default: return false;
        }
    }
    // The first '<' at or after `at` that may_read() takes, its '<'s found
    // 16 bytes at a time. Where the text is too short to look so, the place
    // the look stopped: the '<'s from there are asked about one by one.
    std::size_t next_candidate(std::string_view text, std::size_t at) const {
#if defined(__SSE2__)
        const std::size_t p = n->prefix.size();
        const char* d = text.data();
        const __m128i lt = _mm_set1_epi8('<');
        for (; at + p + 4 + 16 <= text.size(); at += 16) {
            auto mask = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at)), lt)));
            for (; mask != 0; mask &= mask - 1) {
                const std::size_t candidate = at + static_cast<std::size_t>(__builtin_ctz(mask));
                if (may_read(d + candidate, p)) return candidate;
            }
        }
#else
        (void)text;
#endif
        return at;
    }
    // Reads the markup that begins at `text[at]`; the position after it,
    // or npos when `text` ends inside it.
    std::size_t markup(std::string_view text, std::size_t at);
    void tag(std::string_view name, bool closing, std::string_view attributes, bool empty, std::string_view after);
    void look(std::string_view piece);
};

std::size_t ReferenceLook::Walk::markup(std::string_view text, std::size_t at) {
    // The commonest tags read, a paragraph's start and end, are read here
    // as tag() reads them.
    if (root_read && n) {
        const std::size_t p = n->prefix.size();
        const char* c = text.data() + at;
        const std::size_t left = text.size() - at;
        if (left >= p + 4 && c[1] == '/' && c[p + 2] == 'p' && c[p + 3] == '>' &&
            std::memcmp(c + 2, n->prefix.data(), p) == 0) {
            end_paragraph();
            return at + p + 3;
        }
        if (left >= p + 3 && c[p + 1] == 'p' && kNameEnds.at[static_cast<unsigned char>(c[p + 2])] && c[1] != '/' &&
            std::memcmp(c + 1, n->prefix.data(), p) == 0) {
            const void* gt = std::memchr(c + p + 2, '>', left - p - 2);
            if (gt == nullptr) return std::string_view::npos;
            const auto end = static_cast<std::size_t>(static_cast<const char*>(gt) - c);
            scan.paragraphs.emplace_back();
            if (c[end - 1] == '/') end_paragraph();
            return at + end + 1;
        }
    }
    const std::string_view rest = text.substr(at);
    auto past = [&](std::string_view end, std::size_t from) {
        const std::size_t found = rest.find(end, from);
        return found == std::string_view::npos ? found : at + found + end.size();
    };
    if (rest.size() < 2) return std::string_view::npos;
    if (rest[1] == '?') return past(">", 2);
    if (rest[1] == '!') {
        if (rest.size() < 9 && (std::string_view("<!--").starts_with(rest.substr(0, 4)) ||
                                std::string_view("<![CDATA[").starts_with(rest))) {
            return std::string_view::npos;  // not yet known which
        }
        if (rest.starts_with("<!--")) return past("-->", 4);
        if (rest.starts_with("<![CDATA[")) return past("]]>", 9);
        return past(">", 2);
    }
    std::size_t i = 1;
    const bool closing = rest[i] == '/';
    if (closing) ++i;
    const std::size_t name_start = i;
    while (i < rest.size() && !kNameEnds.at[static_cast<unsigned char>(rest[i])]) ++i;
    const std::size_t name_end = i;
    if (i >= rest.size()) return std::string_view::npos;
    // Past the root, only a few names are read with their attributes; the
    // walk goes on to the next `<`, which no attribute value holds.
    if (root_read) {
        const std::string_view name = rest.substr(name_start, name_end - name_start);
        if (!n || !name.starts_with(n->prefix)) return at + name_end;
        if (closing) {
            tag(name, true, {}, false, {});
            return at + name_end;
        }
        const std::string_view local = name.substr(n->prefix.size());
        if (!read_whole(local)) return at + name_end;
        if (local == "p") {  // only whether it is empty matters
            const std::size_t end = rest.find('>', name_end);
            if (end == std::string_view::npos) return std::string_view::npos;
            tag(name, false, {}, rest[end - 1] == '/', {});
            return at + end + 1;
        }
    }
    i = tag_end(rest, i);
    if (i == std::string_view::npos) return std::string_view::npos;
    const bool empty = i > name_end && rest[i - 1] == '/';
    const std::string_view name = rest.substr(name_start, name_end - name_start);
    const std::string_view attributes = rest.substr(name_end, i - name_end - (empty ? 1 : 0));
    std::string_view after;
    // An instruction's text is read with its tag.
    if (!closing && !empty && n && name.size() == n->instr_text.size() - 1 &&
        name == std::string_view(n->instr_text).substr(1)) {
        const std::size_t end = rest.find('<', i + 1);
        if (end == std::string_view::npos) return std::string_view::npos;
        after = rest.substr(i + 1, end - i - 1);
    }
    tag(name, closing, attributes, empty, after);
    return at + i + 1;
}

void ReferenceLook::Walk::tag(std::string_view name, bool closing, std::string_view attributes, bool empty,
                              std::string_view after) {
    if (!root_read) {
        root_read = true;
        if (closing) return;
        // The root's attributes, read as main_prefix reads them.
        std::string root(1, '<');
        root.append(name).append(attributes).push_back('>');
        if (std::optional<std::string> prefix = main_prefix(root)) n.emplace(*prefix);
        return;
    }
    if (!n || !name.starts_with(n->prefix)) return;
    const std::string_view l = name.substr(n->prefix.size());
    if (l == "fldChar") field_char_since_text = true;
    if (closing) {
        if (l == "p") end_paragraph();
        return;
    }
    if (l == "p") {
        scan.paragraphs.emplace_back();
        if (empty) end_paragraph();
    } else if (l == "fldSimple") {
        if (std::optional<std::string_view> v = value(attributes, n->instr, buffer)) {
            cite(*v);
            if (!scan.paragraphs.empty()) scan.instruction(*v);
        }
    } else if (l == "instrText") {
        if (field_char_since_text) {
            cite(pending);
            pending.clear();
        }
        field_char_since_text = false;
        const std::string text = decoded(after);
        if (pending.size() < 4096) pending += text;
        if (!empty && !scan.paragraphs.empty() && !scan.instructions.empty() &&
            scan.instructions.back().size() < 4096) {
            scan.instructions.back() += text;
        }
    } else if (scan.paragraphs.empty()) {
        return;
    } else if (l == "pStyle") {
        if (scan.paragraphs.back().style.empty()) {
            if (std::optional<std::string_view> v = value(attributes, n->val, buffer)) {
                scan.paragraphs.back().style = *v;
            }
        }
    } else if (l == "bookmarkStart") {
        if (std::optional<std::string_view> v = value(attributes, n->name, buffer)) {
            scan.paragraphs.back().bookmarks.emplace_back(*v);
        }
    } else if (l == "fldChar") {
        if (std::optional<std::string_view> v = value(attributes, n->char_type, buffer)) scan.field_char(*v);
    }
}

void ReferenceLook::Walk::look(std::string_view piece) {
    if (ended) return;
    std::string joined;
    std::string_view text = piece;
    if (!held.empty()) {
        joined.reserve(held.size() + piece.size());
        joined.append(held).append(piece);
        text = joined;
    }
    std::size_t at = 0;
    while (true) {
        if (root_read && n) at = next_candidate(text, at);
        if (at >= text.size() || text[at] != '<') {
            const void* lt = std::memchr(text.data() + at, '<', text.size() - at);
            if (lt == nullptr) {
                held.clear();
                return;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(lt) - text.data());
        }
        // No name holds a '<': a tag passed goes on from the next byte.
        if (passed(text, at)) {
            ++at;
            continue;
        }
        const std::size_t next = markup(text, at);
        if (next == std::string_view::npos) break;
        at = next;
    }
    // A markup this long never closes: as the walk over the whole text
    // does, the walk ends there.
    if (text.size() - at > (std::size_t{16} << 20)) {
        ended = true;
        held.clear();
        return;
    }
    held = std::string(text.substr(at));
}

ReferenceLook::ReferenceLook() : walk_(std::make_unique<Walk>()) {}
ReferenceLook::~ReferenceLook() = default;

void ReferenceLook::look(std::string_view piece) { walk_->look(piece); }

std::unordered_map<std::string, Target> ReferenceLook::targets(Styles& styles) const {
    Walk& w = *walk_;
    std::unordered_set<std::string> cited = w.cited;
    if (std::optional<Citation> c = citation_of(w.pending)) cited.emplace(c->name);
    std::unordered_map<std::string, Target> found;
    if (!w.n || cited.empty()) return found;
    for (const Walk::Candidate& c : w.candidates) {
        if (!cited.contains(c.name)) continue;
        const bool heading = styles.heading_level(c.style) > 0;
        if (!heading && !c.sequence) continue;
        found.try_emplace(c.name, heading ? Target::heading : Target::caption);
    }
    return found;
}

std::unordered_map<std::string, Target> cited_targets(std::string_view xml, Styles& styles) {
    ReferenceLook look;
    look.look(xml);
    return look.targets(styles);
}

}  // namespace skelvor::docx
