/*
 * Turns the w:sectPr elements of a Word document, and the parts they refer to, into page styles
 * for the LaTeX writer. SectionLook cuts the elements out of text that arrives in pieces, and
 * page_sections_of parses each one and joins it with the headers and footers that load_page_parts
 * gathered by relationship id. Sections are handled in document order, because a section inherits
 * the heads and feet of those before it. body_look_of reads the styles part separately for the
 * look of body and headings. State::learn_pages runs both and fills page_sections, which
 * begin_pages and next_section then walk, so it must come first.
 */
#include "docx/sections.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "kit/reader_kit.h"
#include "package/package.h"
#include "package/search.h"
#include "package/xml.h"

namespace skelvor::docx {
namespace {

// Matched as raw text, so the prefix has to be exactly "w". The name is left open at its end
// because attributes, "/" or ">" may follow, and opens_section settles which it is.
constexpr std::string_view kOpen = "<w:sectPr";
constexpr std::string_view kClose = "</w:sectPr>";

// Whether `text` at `at` opens a w:sectPr element (not w:sectPrChange);
// nullopt when the byte after the name is not there yet.
std::optional<bool> opens_section(std::string_view text, std::size_t at) {
    // The byte after the name decides: "<w:sectPr " and "<w:sectPr>" open a section, while the "C"
    // of "<w:sectPrChange" does not.
    const std::size_t after = at + kOpen.size();
    if (after >= text.size()) return std::nullopt;
    const char c = text[after];
    return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n' || c == '\r';
}

// Where the w:sectPr that `text` begins with ends (after its end tag);
// npos while it is not all there.
std::size_t section_end(std::string_view text) {
    // The scan restarts from the beginning of the element at each call, so no position has to be
    // kept between pieces.
    const std::size_t first = text.find('>');
    if (first == std::string_view::npos) return first;
    // An element closed in its own tag has no end tag to look for: "<w:sectPr/>" has its ">" at 10
    // and a "/" before it, so it ends at 11.
    if (first > 0 && text[first - 1] == '/') return first + 1;
    // A tracked change holds the former w:sectPr inside the current one, so the first end tag may
    // belong to the inner element. Depth starts at 1 for the outer element, and only the end tag
    // that brings it to 0 ends the section.
    int depth = 1;
    std::size_t at = first + 1;
    while (true) {
        const std::size_t lt = text.find('<', at);
        if (lt == std::string_view::npos) return lt;
        // An end tag cut off by the end of the piece does not compare equal. The search then steps
        // past its "<", finds no other, and returns npos, so the caller waits for more text.
        if (text.compare(lt, kClose.size(), kClose) == 0) {
            if (--depth == 0) return lt + kClose.size();
            at = lt + kClose.size();
            continue;
        }
        if (text.compare(lt, kOpen.size(), kOpen) == 0) {
            const std::optional<bool> opens = opens_section(text, lt);
            if (!opens) return std::string_view::npos;
            const std::size_t gt = text.find('>', lt);
            if (gt == std::string_view::npos) return gt;
            // A nested element that closes itself has no end tag, so counting it would leave depth
            // above 0 for good. A w:sectPrChange tag is stepped over without being counted.
            if (*opens && text[gt - 1] != '/') ++depth;
            at = gt + 1;
            continue;
        }
        at = lt + 1;
    }
}

// 1048576 bytes. It bounds what drain holds for a section whose end has not come; a longer one
// whose end is found at once is still kept.
constexpr std::size_t kLongestSection = 1 << 20;

}  // namespace

// Takes the pieces in document order and is in one of three states between calls: gathering an
// open section, holding the possible start of a tag, or holding nothing. The last is the usual one
// and scans the piece without copying it.
void SectionLook::look(std::string_view piece) {
    // What follows a section that ended, looked at again, in turn.
    std::string rest;
    bool ended = false;
    if (gathering_) {
        pending_.append(piece);
        ended = drain(rest);
    } else if (pending_.empty()) {
        ended = scan(piece, rest);
    } else {
        // The piece before ended in what may begin an opening tag: rare,
        // so the two are joined only then.
        std::string joined = std::move(pending_);
        // A moved-from string has an unspecified value, and scan expects pending_ to be empty,
        // since it writes there only when it has something to keep.
        pending_.clear();
        joined.append(piece);
        ended = scan(joined, rest);
    }
    // One piece can hold several sections. Each turn scans what followed the last one, until scan
    // reports that no section ended; whatever is unfinished then stays in pending_. The text is
    // moved out of rest first, because scan reads a view of it while rest is written again.
    while (ended) {
        const std::string text = std::move(rest);
        rest.clear();
        ended = scan(text, rest);
    }
}

// Returns true only when a section was completed, with the text after it in rest. On false, rest
// is untouched and pending_ holds what the next piece must be joined to, if anything.
bool SectionLook::scan(std::string_view text, std::string& rest) {
    for (std::size_t from = 0;;) {
        const std::size_t found = find_text(text, kOpen, from);
        if (found == std::string_view::npos) {
            // Keeps the end of the text that begins the tag's name.
            for (std::size_t keep = std::min(text.size(), kOpen.size() - 1); keep > 0; --keep) {
                // Tries the longest ending first, at most 8 bytes, as the full name would have
                // been found above. A text ending in "<w:se" keeps those 5 bytes, and the next
                // piece may complete them to "<w:sectPr".
                if (kOpen.starts_with(text.substr(text.size() - keep))) {
                    pending_.assign(text.substr(text.size() - keep));
                    break;
                }
            }
            return false;
        }
        const std::optional<bool> opens = opens_section(text, found);
        // The name is complete but is the very end of the text, so it cannot yet be told from
        // w:sectPrChange. It is held back and judged again once the next piece is joined to it.
        if (!opens) {
            pending_.assign(text.substr(found));
            return false;
        }
        if (*opens) {
            // Everything from the tag on is copied, even text beyond the section, since its end is
            // not known yet. drain cuts the surplus off and hands it back.
            pending_.assign(text.substr(found));
            gathering_ = true;
            return drain(rest);
        }
        from = found + 1;
    }
}

// Needs pending_ to begin with the opening tag. When the end is there it stores the section,
// passes on the text behind it and leaves the gathering state, so that the next scan starts with
// pending_ empty.
bool SectionLook::drain(std::string& rest) {
    const std::size_t end = section_end(pending_);
    if (end == std::string::npos) {
        // Gives up on a section that has grown past the limit without closing, and drops the
        // gathered text. The next piece is then scanned afresh.
        if (pending_.size() > kLongestSection) {
            pending_.clear();
            gathering_ = false;
        }
        return false;
    }
    found_.push_back(pending_.substr(0, end));
    rest = pending_.substr(end);
    pending_.clear();
    gathering_ = false;
    return true;
}

// Treats the whole text as a single piece; the loop in look still finds the sections one after
// another.
std::vector<std::string> sections_of(std::string_view xml) {
    SectionLook look;
    look.look(xml);
    return look.sections();
}

namespace {

// Returns an empty string when the name is empty, the part is absent or the read does not succeed,
// so callers cannot tell these from an empty part. The copy is needed because data ends with this
// function.
std::string read_part(const Package& package, const std::string& name) {
    EntryData data;
    std::string error;
    if (name.empty() || !package.has(name)) return {};
    if (package.read(name, data, error, 4u << 20) != ReadStatus::ok) return {};
    return std::string(data.view());
}

// The local name after a prefix: "w:pgSz" -> "pgSz".
std::string_view local(const char* name) {
    // The result is a view into the parser's name, valid only during the callback that received
    // it. A name without a colon is returned whole.
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? std::string_view(colon + 1) : std::string_view(name);
}

// An attribute by its local name, whatever its prefix.
const char* attr(const char** attrs, std::string_view name) {
    // attrs alternates names and values and ends with a null name. If two attributes share a local
    // name under different prefixes, the first one wins.
    for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
        if (local(a[0]) == name) return a[1];
    }
    return nullptr;
}

// Converts twentieths of a point, 1440 to the inch, into millimetres: 1440 gives 25.4 and 12240
// gives 215.9. The sign is dropped, so -720 gives 12.7, and an absent attribute gives 0.
double twips(const char* value) {
    if (value == nullptr) return 0;
    return std::abs(std::atof(value)) * 25.4 / 1440;
}

// Parses XML with names as written ("w:p"), handing `handler` local names.
template <typename Handler>
void parse_plain(std::string_view xml, Handler& handler) {
    struct Events {
        Handler& h;
        bool failed = false;
        void start(const char* name, const char** attrs) { h.start(local(name), attrs); }
        void end(const char* name) { h.end(local(name)); }
        void text(std::string_view t) { h.text(t); }
    } events{handler};
    // The parser is made without namespace handling, so names arrive with their prefixes and
    // Events strips them. If it cannot be made, the handler is simply never called.
    ParserPtr parser(XML_ParserCreate("UTF-8"));
    if (!parser) return;
    set_handler(parser.get(), events);
    parse_in_pieces(parser.get(), xml, 0, events.failed);
}

// A header's or footer's text: paragraphs, alignment, fields.
struct RunningReader {
    // Both arguments are held by reference and must outlive the reader; source supplies the
    // relationships that picture ids are looked up in.
    RunningReader(Styles& s, const PageParts::Running& from) : styles(s), source(from) {}
    Styles& styles;
    const PageParts::Running& source;
    RunningPart part;
    int skip = 0;
    int table_depth = 0;
    bool cell_seen = false;
    bool in_ppr = false;
    bool in_rpr = false;
    int bits = 0;       // of the run
    int para_bits = 0;  // of the paragraph's style
    bool in_text = false;
    bool in_instr = false;
    std::string instruction;
    // Complex fields: 0 none, 1 instruction, 2 result shown, 3 result replaced by LaTeX's
    int field = 0;
    int field_depth = 0;

    RunningParagraph& paragraph() {
        // Lets content or properties that come before any paragraph be stored without a check at
        // each caller.
        if (part.paragraphs.empty()) part.paragraphs.emplace_back();
        return part.paragraphs.back();
    }
    void piece(RunningKind kind, std::string text = {}) {
        RunningParagraph& p = paragraph();
        const int style = bits | para_bits;
        // The parser may deliver one run of text in several calls, for instance around an entity
        // such as &amp;. Neighbouring text of equal style is joined, so these splits leave no
        // trace in the result.
        if (kind == RunningKind::text && !p.pieces.empty() && p.pieces.back().kind == RunningKind::text &&
            p.pieces.back().style == style) {
            p.pieces.back().text += text;
            return;
        }
        RunningPiece r;
        r.kind = kind;
        r.text = std::move(text);
        r.style = style;
        p.pieces.push_back(std::move(r));
    }
    // A field's instruction: what LaTeX computes instead of its result.
    static std::optional<RunningKind> computed(std::string_view instruction) {
        while (!instruction.empty() && instruction.front() == ' ') instruction.remove_prefix(1);
        // The word ends at the first space, or at the end if there is none: " PAGE \* MERGEFORMAT"
        // gives "PAGE". The comparison is exact, so lower case is not recognised.
        const std::string_view word = instruction.substr(0, instruction.find(' '));
        if (word == "PAGE") return RunningKind::page_number;
        if (word == "NUMPAGES" || word == "SECTIONPAGES") return RunningKind::page_count;
        if (word == "STYLEREF" &&
            (instruction.find('1') != std::string_view::npos || instruction.find("eading") != std::string_view::npos))
            return RunningKind::chapter;
        // No value tells the caller to show the result stored in the document instead.
        return std::nullopt;
    }

    void start(std::string_view name, const char** attrs) {
        // skip counts the open elements from the ignored one down. It is set to 1 there, start
        // adds one for each child and end takes one away, so it is 0 again exactly after the
        // ignored element's own end tag.
        if (skip > 0) {
            ++skip;
            return;
        }
        // Text boxes, deleted text and the fallback of drawings show
        // nothing a head keeps.
        if (name == "txbxContent" || name == "del" || name == "pict" || name == "Fallback" || name == "fldData") {
            skip = 1;
            return;
        }
        if (name == "p") {
            // Paragraphs inside a table do not open new ones, because a row's cells are laid side
            // by side in one paragraph. The table and row rules below open those instead.
            if (table_depth == 0 || part.paragraphs.empty()) part.paragraphs.emplace_back();
            para_bits = 0;
            return;
        }
        if (name == "pPr") in_ppr = true;
        // An rPr inside pPr formats the paragraph mark, not the text, so its bold or italic must
        // not reach the runs.
        if (name == "rPr") in_rpr = !in_ppr;
        if (name == "r") bits = 0;
        if (in_ppr && name == "pStyle") {
            // The style supplies the alignment first; a jc that follows in the same pPr then
            // replaces it. A style that cannot be resolved leaves the paragraph as it is.
            if (const Style* style = styles.resolved(attr(attrs, "val") ? attr(attrs, "val") : "")) {
                paragraph().align = static_cast<std::uint8_t>(style->paragraph_props.shown_align());
                para_bits = style->run.bits() & (STYLE_BOLD | STYLE_ITALIC | STYLE_SMALL_CAPS);
            }
        }
        if (in_ppr && name == "jc") {
            const char* v = attr(attrs, "val");
            const std::string_view val = v != nullptr ? v : "";
            paragraph().align = static_cast<std::uint8_t>(val == "center"                  ? Align::center
                                                          : val == "right" || val == "end" ? Align::right
                                                                                           : Align::none);
        }
        if (in_ppr && name == "bottom") part.rule = true;  // a border under the paragraph
        if (in_rpr && (name == "b" || name == "i" || name == "smallCaps" || name == "caps")) {
            const int bit = name == "b" ? STYLE_BOLD : name == "i" ? STYLE_ITALIC : STYLE_SMALL_CAPS;
            if (on_off(attr(attrs, "val")))
                bits |= bit;
            else
                bits &= ~bit;
        }
        // Only the outermost table shapes the result. Its rows become paragraphs and its cells are
        // parted by tabs, so a row with cells a, b and c reads a, tab, b, tab, c. Rows and cells
        // of nested tables add neither.
        if (name == "tbl" && ++table_depth == 1) {
            part.paragraphs.emplace_back();
            cell_seen = false;
        }
        if (name == "tc" && table_depth == 1) {
            if (cell_seen) piece(RunningKind::tab);
            cell_seen = true;
        }
        if (name == "tr" && table_depth == 1) {
            cell_seen = false;
            // The table has already opened an empty paragraph for its first row; a row opens a new
            // one only if the current one has content.
            if (!part.paragraphs.back().pieces.empty()) part.paragraphs.emplace_back();
        }
        // Within pPr a tab element defines a tab stop and is not a character, so it adds nothing.
        if ((name == "tab" || name == "ptab") && !in_ppr && field != 3) piece(RunningKind::tab);
        if (name == "t") in_text = true;
        if (name == "instrText") in_instr = true;
        // Follows a complex field through begin, separate and end. For begin, " PAGE ", separate,
        // "3", end, the instruction is gathered, a page number piece is added at separate, and the
        // "3" is dropped because field is then 3.
        if (name == "fldChar") {
            const char* type = attr(attrs, "fldCharType");
            const std::string_view t = type != nullptr ? type : "";
            if (t == "begin") {
                // Only the outermost field drives the state; nested ones just raise the depth, so
                // that their separate and end marks are not taken for the outer field's.
                if (field_depth++ == 0) {
                    field = 1;
                    instruction.clear();
                }
            } else if (t == "separate" && field_depth == 1) {
                const std::optional<RunningKind> kind = computed(instruction);
                if (kind) piece(*kind);
                field = kind ? 3 : 2;
            } else if (t == "end" && field_depth > 0) {
                if (--field_depth == 0) {
                    // Still 1 here means that no separate mark came, so the field has no stored
                    // result. What LaTeX computes is added now, or the field would vanish.
                    if (field == 1) {
                        if (const std::optional<RunningKind> kind = computed(instruction)) piece(*kind);
                    }
                    field = 0;
                }
            }
        }
        if (name == "fldSimple") {
            const char* instr = attr(attrs, "instr");
            if (const std::optional<RunningKind> kind = computed(instr != nullptr ? instr : "")) {
                piece(*kind);
                // The simple field's children hold its stored result, which must not be shown
                // beside the computed piece. If nothing is computed, they are read as ordinary
                // text.
                skip = 1;
            }
        }
        if (name == "blip") {
            const char* id = attr(attrs, "embed");
            if (id != nullptr) {
                const auto rel = source.relationships.find(id);
                if (rel != source.relationships.end() && !rel->second.external) {
                    const std::string& target = rel->second.target;
                    // "media/image1.png" gives "image1.png" and then "png". Without a slash rfind
                    // returns npos, and adding 1 wraps to 0, which keeps the whole target. The
                    // extension is compared in lower case only.
                    std::string file = target.substr(target.rfind('/') + 1);
                    const std::string ext = file.substr(file.rfind('.') + 1);
                    if (!refused_picture_name(file) && (ext == "png" || ext == "jpeg" || ext == "jpg")) {
                        piece(RunningKind::picture, file);
                        // Only text pieces are ever joined to the one before, so the last piece is
                        // surely the picture just added.
                        paragraph().pieces.back().width = picture_width;
                        paragraph().pieces.back().height = picture_height;
                    }
                }
            }
        }
        if (name == "extent") {
            // Drawing sizes are in EMU, 36000 to the millimetre, so 1800000 gives 50. In a drawing
            // the extent stands before the blip, so the size is ready when the picture piece is
            // made.
            picture_width = std::atof(attr(attrs, "cx") ? attr(attrs, "cx") : "0") / 36000;
            picture_height = std::atof(attr(attrs, "cy") ? attr(attrs, "cy") : "0") / 36000;
        }
    }
    void end(std::string_view name) {
        if (skip > 0) {
            --skip;
            return;
        }
        if (name == "pPr") in_ppr = false;
        if (name == "rPr") in_rpr = false;
        if (name == "t") in_text = false;
        if (name == "instrText") in_instr = false;
        if (name == "tbl") --table_depth;
    }
    void text(std::string_view t) {
        if (skip > 0) return;
        // Instruction text may come in several runs, so it is appended until the separate mark.
        // Once field has left 1, instrText of a nested field is not collected.
        if (in_instr && field == 1) {
            instruction += t;
            return;
        }
        if (!in_text || field == 1 || field == 3) return;
        piece(RunningKind::text, std::string(t));
    }
    double picture_width = 0;
    double picture_height = 0;
};

RunningPart running_part(const PageParts::Running& source, Styles& styles) {
    RunningReader reader(styles, source);
    parse_plain(source.xml, reader);
    auto& ps = reader.part.paragraphs;
    // Drops paragraphs that would print nothing: those with only tabs or blank text, and those
    // with no pieces at all, for which all_of is true. The bytes C2 A0 are a no-break space in
    // UTF-8.
    ps.erase(std::remove_if(ps.begin(), ps.end(),
                            [](const RunningParagraph& p) {
                                return std::all_of(p.pieces.begin(), p.pieces.end(), [](const RunningPiece& piece) {
                                    return piece.kind == RunningKind::tab ||
                                           (piece.kind == RunningKind::text &&
                                            piece.text.find_first_not_of(" \t\xC2\xA0") == std::string::npos);
                                });
                            }),
             ps.end());
    // A border under a header without content would otherwise leave a lone line on the page.
    if (ps.empty()) reader.part.rule = false;
    return std::move(reader.part);
}

// One w:sectPr's properties.
struct SectionReader {
    Section section;
    // The heads and feet it refers to, by kind (default, first, even).
    std::unordered_map<std::string, std::string> heads;
    std::unordered_map<std::string, std::string> feet;
    bool title_page = false;
    int skip = 0;
    int depth = 0;

    void start(std::string_view name, const char** attrs) {
        ++depth;
        // A sectPrChange holds the section's former properties under the same element names, so
        // reading it would overwrite the current ones.
        if (skip > 0 || name == "sectPrChange") {
            ++skip;
            return;
        }
        PageStyle& p = section.page;
        if (name == "pgSz") {
            p.width = twips(attr(attrs, "w"));
            p.height = twips(attr(attrs, "h"));
        } else if (name == "pgMar") {
            // Records that margins were stated, so page_sections_of does not put the defaults over
            // margins that are really 0.
            p.margins_given = true;
            p.top = twips(attr(attrs, "top"));
            p.bottom = twips(attr(attrs, "bottom"));
            // The gutter is added to the left margin: 1440 and 720 give 25.4 + 12.7 = 38.1 mm.
            p.left = twips(attr(attrs, "left")) + twips(attr(attrs, "gutter"));
            p.right = twips(attr(attrs, "right"));
            p.head_distance = twips(attr(attrs, "header"));
            p.foot_distance = twips(attr(attrs, "footer"));
        } else if (name == "cols") {
            const char* num = attr(attrs, "num");
            // Text that is no number reads as 0 and is raised to 1, and 20 is lowered to 10. A
            // missing space attribute means 720 twips, or 12.7 mm.
            p.columns = num != nullptr ? std::clamp(std::atoi(num), 1, 10) : 1;
            p.column_gap = attr(attrs, "space") ? twips(attr(attrs, "space")) : 12.7;
            // Without the attribute there is no rule, whatever on_off makes of a null value.
            p.column_rule = on_off(attr(attrs, "sep")) && attr(attrs, "sep") != nullptr;
        } else if (name == "pgNumType") {
            if (const char* fmt = attr(attrs, "fmt")) {
                const std::string_view f = fmt;
                p.numbers = f == "lowerRoman"    ? NumberStyle::lower_roman
                            : f == "upperRoman"  ? NumberStyle::upper_roman
                            : f == "lowerLetter" ? NumberStyle::lower_letter
                            : f == "upperLetter" ? NumberStyle::upper_letter
                                                 : NumberStyle::decimal;
            }
            if (const char* start = attr(attrs, "start")) p.first_number = std::clamp(std::atoi(start), 0, 100000);
        } else if (name == "titlePg") {
            title_page = on_off(attr(attrs, "val"));
        } else if (name == "type") {
            const char* v = attr(attrs, "val");
            const std::string_view t = v != nullptr ? v : "";
            section.start = t == "continuous" ? PageStart::continuous
                            : t == "oddPage"  ? PageStart::odd_page
                            : t == "evenPage" ? PageStart::even_page
                                              : PageStart::next_page;
        } else if (name == "headerReference" || name == "footerReference") {
            const char* type = attr(attrs, "type");
            const char* id = attr(attrs, "id");
            // The value is a relationship id, the key of PageParts::running. A reference that
            // names no type counts as "default", which is also the key page_sections_of looks up.
            if (id != nullptr) (name == "headerReference" ? heads : feet)[type != nullptr ? type : "default"] = id;
        }
    }
    void end(std::string_view) {
        --depth;
        if (skip > 0) --skip;
    }
    void text(std::string_view) {}
};

}  // namespace

// Collects what sections need from other parts, once, before any section is read. Targets outside
// the package are passed over.
PageParts load_page_parts(const Package& package, const Relationships& relationships) {
    PageParts parts;
    for (const auto& [id, r] : relationships) {
        if (r.external) continue;
        if (r.type == "header" || r.type == "footer") {
            PageParts::Running running;
            running.xml = read_part(package, r.target);
            // Ids are local to the part that uses them, so each header or footer needs its own
            // relationships to find its pictures.
            running.relationships = read_relationships(package, r.target);
            parts.running.emplace(id, std::move(running));
        } else if (r.type == "settings") {
            const std::string settings = read_part(package, r.target);
            // The settings are searched as text, since one switch is all that is wanted. The bare
            // element turns the switch on; a value of "0" or "false" in the same tag turns it off.
            const std::size_t at = settings.find("evenAndOddHeaders");
            if (at != std::string::npos) {
                const std::size_t end = settings.find('>', at);
                const std::string_view tag = std::string_view(settings).substr(at, end - at);
                parts.even_and_odd = tag.find("\"0\"") == std::string_view::npos &&
                                     tag.find("\"false\"") == std::string_view::npos;
            }
        } else if (r.type == "theme") {
            const std::string theme = read_part(package, r.target);
            for (auto [key, font] :
                 {std::pair{"<a:minorFont>", &parts.minor_font}, {"<a:majorFont>", &parts.major_font}}) {
                const std::size_t at = theme.find(key);
                // Takes the first typeface after the key, and 10 is the length of the text
                // searched for, so typeface="Calibri" yields Calibri. A theme without the key or
                // the attribute leaves the font unset.
                const std::size_t latin = at == std::string::npos ? at : theme.find("typeface=\"", at);
                if (latin == std::string::npos) continue;
                const std::size_t end = theme.find('"', latin + 10);
                if (end != std::string::npos) *font = theme.substr(latin + 10, end - latin - 10);
            }
        }
    }
    return parts;
}

std::vector<Section> page_sections_of(const std::vector<std::string>& sections, const PageParts& parts,
                                      Styles& styles) {
    std::vector<Section> out;
    // A section that names no head or foot of a kind keeps the one of the
    // section before it.
    std::unordered_map<std::string, std::string> heads;
    std::unordered_map<std::string, std::string> feet;
    // Parsed heads and feet by relationship id. Sections often share or inherit the same part,
    // which is then parsed once and copied for each use.
    std::unordered_map<std::string, RunningPart> made;
    const auto part_of = [&](const std::unordered_map<std::string, std::string>& refs, const char* kind) {
        RunningPart none;
        const auto ref = refs.find(kind);
        if (ref == refs.end()) return none;
        if (auto m = made.find(ref->second); m != made.end()) return m->second;
        const auto source = parts.running.find(ref->second);
        if (source == parts.running.end()) return none;
        return made.emplace(ref->second, running_part(source->second, styles)).first->second;
    };
    for (const std::string& xml : sections) {
        SectionReader reader;
        parse_plain(xml, reader);
        // Only the kinds this section names are replaced; the others keep the id from an earlier
        // section. This is why the sections have to come in document order.
        for (auto& [kind, id] : reader.heads) heads[kind] = id;
        for (auto& [kind, id] : reader.feet) feet[kind] = id;
        Section section = std::move(reader.section);
        PageStyle& p = section.page;
        // What a section leaves unsaid is Word's default: letter, margins
        // of an inch.
        if (p.width <= 0 || p.height <= 0) {
            p.width = 215.9;
            p.height = 279.4;
        }
        if (!p.margins_given) {
            p.margins_given = true;
            p.top = p.bottom = p.left = p.right = 25.4;
            p.head_distance = p.foot_distance = 12.7;
        }
        // Must be filled before the even and first pages are looked at, as those are compared with
        // it.
        p.pages.head = part_of(heads, "default");
        p.pages.foot = part_of(feet, "default");
        if (parts.even_and_odd) {
            Running even{part_of(heads, "even"), part_of(feet, "even")};
            // Stored only where it differs from the ordinary pages. An even page with no head of
            // its own also differs from pages that have one, and so stays empty.
            if (!(even == p.pages)) p.even = std::move(even);
        }
        if (reader.title_page) {
            Running first{part_of(heads, "first"), part_of(feet, "first")};
            if (!(first == p.pages)) p.first = std::move(first);
        }
        out.push_back(std::move(section));
    }
    return out;
}

namespace {

// What the styles part says of the body and headings.
struct LookReader {
    // The starting values mean that the style says nothing: -1, 0 or an empty string. resolved
    // relies on this to let only stated properties override, so a new field needs such a value and
    // a line there.
    struct Raw {
        std::string based_on;
        std::string font;
        int size = 0;  // half-points
        int bold = -1;
        int italic = -1;
        std::uint32_t color = 0;
        int align = -1;
        double before = -1;  // points
        double after = -1;
        double first_line = -1;
        bool contextual = false;
    };
    Raw defaults;
    std::unordered_map<std::string, Raw> styles;
    std::string normal;
    std::string heading;
    Raw* current = nullptr;
    bool in_defaults = false;
    int skip = 0;

    void start(std::string_view name, const char** attrs) {
        if (skip > 0) {
            ++skip;
            return;
        }
        // These hold properties for parts of tables or from before a tracked change. Read as the
        // style's own, they would overwrite its real values.
        if (name == "tblStylePr" || name == "rPrChange" || name == "pPrChange" || name == "tblPr") {
            skip = 1;
            return;
        }
        if (name == "pPrDefault") said_body = true;
        if (name == "docDefaults") {
            in_defaults = true;
            current = &defaults;
            return;
        }
        if (name == "style") {
            const char* type = attr(attrs, "type");
            const char* id = attr(attrs, "styleId");
            current = nullptr;
            if (type == nullptr || std::strcmp(type, "paragraph") != 0 || id == nullptr) return;
            // The pointer stays valid while more styles are added, because an unordered_map does
            // not move its elements when it grows. Styles of other types leave current null, so
            // their properties are ignored.
            current = &styles[id];
            if (on_off(attr(attrs, "default")) && attr(attrs, "default") != nullptr && normal.empty()) {
                normal = id;
                said_body = true;
            }
            style_id = id;
            return;
        }
        if (current == nullptr) return;
        const char* val = attr(attrs, "val");
        if (name == "name" && val != nullptr) {
            std::string lower;
            for (const char* c = val; *c; ++c) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
            // Found by name because the id can differ between documents. With styleId "Heading1"
            // and name "heading 1", heading becomes "Heading1", the key that resolved needs.
            if (lower == "heading 1") heading = style_id;
        } else if (name == "basedOn" && val != nullptr) {
            current->based_on = val;
        } else if (name == "rFonts") {
            const char* ascii = attr(attrs, "ascii");
            // A theme font is only marked here, for example as "theme:minorHAnsi"; body_look_of
            // replaces it with the real name, as it has the theme's fonts.
            const char* theme = attr(attrs, "asciiTheme");
            if (ascii != nullptr)
                current->font = ascii;
            else if (theme != nullptr)
                current->font = std::string("theme:") + theme;
        } else if (name == "sz" && val != nullptr) {
            current->size = std::atoi(val);
        } else if (name == "b") {
            current->bold = on_off(val) ? 1 : 0;
        } else if (name == "i") {
            current->italic = on_off(val) ? 1 : 0;
        } else if (name == "color" && val != nullptr) {
            // The top bit marks the colour as stated, so that even a value of 0 differs from no
            // colour. body_look_of masks the bit off again.
            current->color = color_of(val, 0) | 1u << 31;
        } else if (name == "jc" && val != nullptr) {
            const std::string_view v = val;
            current->align = v == "center"                ? static_cast<int>(Align::center)
                             : v == "right" || v == "end" ? static_cast<int>(Align::right)
                                                          : static_cast<int>(Align::none);
        } else if (name == "spacing") {
            // Spacing is in twentieths of a point, so 240 gives 12.
            if (const char* b = attr(attrs, "before")) current->before = std::atof(b) / 20;
            if (const char* a = attr(attrs, "after")) current->after = std::atof(a) / 20;
        } else if (name == "ind") {
            if (const char* f = attr(attrs, "firstLine")) current->first_line = std::atof(f) / 20;
        } else if (name == "contextualSpacing") {
            current->contextual = on_off(val);
        }
    }
    void end(std::string_view name) {
        if (skip > 0) {
            --skip;
            return;
        }
        if (name == "docDefaults") {
            in_defaults = false;
            current = nullptr;
        }
        if (name == "style") current = nullptr;
    }
    void text(std::string_view) {}
    std::string style_id;
    bool said_body = false;  // the defaults or the default paragraph style are given

    // Gathers the style and those it is based on, with the document defaults last, then applies
    // them from the far end so that the nearest statement wins. A size of 32 in a heading thus
    // beats 22 in its base. An unknown or empty id yields the defaults alone.
    Raw resolved(std::string_view id) const {
        std::vector<const Raw*> chain;
        std::string at(id);
        // The limit of 32 steps ends the walk when styles are based on each other in a circle.
        for (int guard = 0; guard < 32 && !at.empty(); ++guard) {
            const auto it = styles.find(at);
            if (it == styles.end()) break;
            chain.push_back(&it->second);
            at = it->second.based_on;
        }
        chain.push_back(&defaults);
        Raw r;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Raw& s = **it;
            if (!s.font.empty()) r.font = s.font;
            if (s.size > 0) r.size = s.size;
            if (s.bold >= 0) r.bold = s.bold;
            if (s.italic >= 0) r.italic = s.italic;
            if (s.color != 0) r.color = s.color;
            if (s.align >= 0) r.align = s.align;
            // A spacing of 0 is a statement and replaces an inherited one; only -1 passes the
            // base's value through.
            if (s.before >= 0) r.before = s.before;
            if (s.after >= 0) r.after = s.after;
            if (s.first_line >= 0) r.first_line = s.first_line;
        }
        return r;
    }
};

}  // namespace

BodyLook body_look_of(std::string_view styles_xml, const PageParts& parts) {
    LookReader reader;
    parse_plain(styles_xml, reader);
    BodyLook look;
    const LookReader::Raw body = reader.resolved(reader.normal);
    // Sizes are in half-points, so 22 gives 11; where neither style nor defaults state one, 10 is
    // used.
    look.size = body.size > 0 ? body.size / 2.0 : 10;
    const auto font_of = [&](const std::string& font) {
        if (font.starts_with("theme:"))
            return font.find("major") != std::string::npos ? parts.major_font : parts.minor_font;
        return font;
    };
    // Where the styles name no font, LaTeX's stays.
    look.family = font_family_of(font_of(body.font));
    // Word indents no paragraph unless its style says so; styles that
    // say nothing of the body leave LaTeX's paragraphs.
    const bool body_said = reader.said_body;
    look.indented = !body_said || body.first_line > 0.5;
    // Space between paragraphs is set only when they are not indented. An unstated before is -1
    // and counts as 0, so 8 after and nothing before gives 8.
    if (!look.indented && body.after > 0.5) look.paragraph_space = body.after + std::max(body.before, 0.0);
    if (!reader.heading.empty()) {
        const LookReader::Raw h = reader.resolved(reader.heading);
        ChapterLook& c = look.chapter;
        c.known = true;
        c.size = h.size > 0 ? h.size / 2.0 : 0;
        // A heading is bold unless its styles turn bold off, but italic only if they turn it on;
        // unstated values are -1 and so fall to bold and upright.
        c.style = (h.bold == 0 ? 0 : STYLE_BOLD) | (h.italic == 1 ? STYLE_ITALIC : 0);
        c.color = h.color & 0x1FFFFFF;
        c.align = static_cast<std::uint8_t>(h.align > 0 ? h.align : 0);
        // A stated 0 is kept; 12 and 6 points stand in only where no style or default gives a
        // value.
        c.space_before = h.before >= 0 ? h.before : 12;
        c.space_after = h.after >= 0 ? h.after : 6;
    }
    return look;
}

}  // namespace skelvor::docx

#include "docx/reader_state.h"

namespace skelvor::docx {

// Needs the page parts, the styles and the styles text in place already, and has to run before
// begin_pages, which reads the list made here.
void State::learn_pages(const std::vector<std::string>& sections) {
    page_sections = page_sections_of(sections, sources.page_parts, styles);
    if (page_sections.empty() && !sources.styles_xml.empty()) {
        // A document that states no page is set on Word's default one:
        // letter, with margins of an inch.
        Section section;
        PageStyle& p = section.page;
        p.width = 215.9;
        p.height = 279.4;
        p.margins_given = true;
        p.top = p.bottom = p.left = p.right = 25.4;
        page_sections.push_back(std::move(section));
    }
    w->body_look(body_look_of(sources.styles_xml, sources.page_parts));
}

// Returns to the first section and hands its page to the writer. With no sections known, the
// writer is told nothing.
void State::begin_pages() {
    section_at = 0;
    section_ends = false;
    if (!page_sections.empty()) w->page_style(page_sections.front().page);
}

void State::next_section() {
    section_ends = false;
    // A break after the last known section changes nothing, so section_at stays a valid index and
    // the last page style remains in force.
    if (section_at + 1 >= page_sections.size()) return;
    ++section_at;
    const Section& section = page_sections[section_at];
    // Unlike the first page style, this one carries the section's start, which says whether it
    // continues on the page or opens a next, odd or even one.
    w->page_style(section.page, section.start);
}

}  // namespace skelvor::docx
