#include "docx/reader.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_set>

#include "docx/names.h"
#include "docx/reference_scan.h"
#include "package/xml.h"
#include "formula/omml_reader.h"
#include "package/package.h"
#include "package/search.h"

namespace skelvor::docx {
namespace {

std::string read_part(zip_t* archive, const std::string& name) {
    EntryData data;
    std::string error;
    if (name.empty() || !has_entry(archive, name.c_str())) return {};
    if (read_entry(archive, name.c_str(), data, error) != ReadStatus::ok) return {};
    return std::string(data.view());
}

std::string target_of(const Relationships& rels, std::string_view type) {
    for (const auto& [id, r] : rels) {
        if (r.type == type && !r.external) return r.target;
    }
    return {};
}

std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// A file name that cannot stand in an include line or leaves img/.
bool refused_name(std::string_view name) {
    return name.empty() || name == "." || name == ".." || name.find_first_of("\\{}%^#:") != std::string_view::npos;
}

long to_long(const char* value) {
    if (value == nullptr) return 0;
    char* end = nullptr;
    long n = std::strtol(value, &end, 10);
    return end == value ? 0 : n;
}

// A VML style's width ("width:120pt;height:80pt") in millimetres.
double vml_width(const char* style) {
    if (style == nullptr) return 0;
    std::string_view s = style;
    std::size_t at = s.find("width:");
    while (at != std::string_view::npos && at > 0 && s[at - 1] != ';' && s[at - 1] != ' ')
        at = s.find("width:", at + 1);
    if (at == std::string_view::npos) return 0;
    std::string value(s.substr(
        at + 6, s.find(';', at) == std::string_view::npos ? std::string_view::npos : s.find(';', at) - at - 6));
    char* end = nullptr;
    double n = std::strtod(value.c_str(), &end);
    if (end == value.c_str() || !(n > 0)) return 0;
    std::string_view unit(end);
    double mm = unit.starts_with("pt")                   ? n * 25.4 / 72
                : unit.starts_with("in")                 ? n * 25.4
                : unit.starts_with("cm")                 ? n * 10
                : unit.starts_with("mm")                 ? n
                : unit.starts_with("px") || unit.empty() ? n * 25.4 / 96
                                                         : 0;
    return mm > 0 && mm <= 5000 ? mm : 0;
}

// Characters of the Symbol font's upper half, as Word's w:sym names them
// (F020 to F0FF), that differ from their code: Greek letters and signs.
char32_t symbol_font_char(unsigned code) {
    static constexpr char32_t kGreek[26] = {0x391, 0x392, 0x3A7, 0x394, 0x395, 0x3A6, 0x393, 0x397, 0x399,
                                            0x3D1, 0x39A, 0x39B, 0x39C, 0x39D, 0x39F, 0x3A0, 0x398, 0x3A1,
                                            0x3A3, 0x3A4, 0x3A5, 0x3C2, 0x3A9, 0x39E, 0x3A8, 0x396};
    unsigned c = code & 0xFF;
    if (c >= 'A' && c <= 'Z') return kGreek[c - 'A'];
    if (c >= 'a' && c <= 'z') return kGreek[c - 'a'] == 0x3C2 ? 0x3D6 : kGreek[c - 'a'] + 0x20;
    switch (c) {
    case 0x22: return 0x2200;
    case 0x24: return 0x2203;
    case 0x27: return 0x220B;
    case 0x2A: return 0x2217;
    case 0x2D: return 0x2212;
    case 0x40: return 0x2245;
    case 0x5C: return 0x2234;
    case 0x5E: return 0x22A5;
    case 0xA3: return 0x2264;
    case 0xA5: return 0x221E;
    case 0xAB: return 0x2194;
    case 0xAC: return 0x2190;
    case 0xAD: return 0x2191;
    case 0xAE: return 0x2192;
    case 0xAF: return 0x2193;
    case 0xB0: return 0xB0;
    case 0xB1: return 0xB1;
    case 0xB3: return 0x2265;
    case 0xB4: return 0xD7;
    case 0xB5: return 0x221D;
    case 0xB6: return 0x2202;
    case 0xB7: return 0x2022;
    case 0xB8: return 0xF7;
    case 0xB9: return 0x2260;
    case 0xBA: return 0x2261;
    case 0xBB: return 0x2248;
    case 0xC5: return 0x2295;
    case 0xC7: return 0x2229;
    case 0xC8: return 0x222A;
    case 0xCE: return 0x2208;
    case 0xD1: return 0x2207;
    case 0xD6: return 0x221A;
    case 0xD7: return 0x22C5;
    case 0xDB: return 0x21D4;
    case 0xDE: return 0x21D2;
    case 0xE5: return 0x2211;
    case 0xF2: return 0x222B;
    default: break;
    }
    if (c >= 0x20 && c < 0x7F) return c;
    return 0xF000 | c;  // unknown: a private-use character, marked as having no form
}

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Prefixes of mc:Choice requirements whose content this reader reads.
bool understood(const char* required) {
    if (required == nullptr) return false;
    static constexpr std::string_view kKnown[] = {"wps",  "wpg", "wpc", "wpi", "w14", "w15", "w16se",
                                                  "wp14", "a14", "m",   "v",   "o",   "w10"};
    std::string_view rest = required;
    while (!rest.empty()) {
        std::size_t blank = rest.find(' ');
        std::string_view prefix = rest.substr(0, blank);
        if (!prefix.empty() && std::find(std::begin(kKnown), std::end(kKnown), prefix) == std::end(kKnown)) {
            return false;
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return true;
}

// The parser events of a notes part, recorded for notes written where they
// are cited: the strings in one buffer, each event where its strings begin.
struct Notes {
    struct Event {
        enum Kind : std::uint8_t { start, end, text } kind;
        std::size_t at = 0;    // start: its name, then attribute names and values, each ended by NUL
        std::size_t size = 0;  // start: how many attributes; text: how many bytes
    };
    std::string bytes;
    std::vector<Event> events;
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> notes;  // id: its events
};

}  // namespace

// ---- loading the package -------------------------------------------------------

Sources load_sources(zip_t* archive, const std::string& part, std::string image_dir) {
    Sources s;
    s.part = part;
    s.relationships = read_relationships(archive, part);
    s.styles_xml = read_part(archive, target_of(s.relationships, "styles"));
    s.numbering_xml = read_part(archive, target_of(s.relationships, "numbering"));
    s.footnotes_xml = read_part(archive, target_of(s.relationships, "footnotes"));
    s.endnotes_xml = read_part(archive, target_of(s.relationships, "endnotes"));
    // Links in the notes name their addresses in the notes' relationships.
    if (!s.footnotes_xml.empty()) {
        s.footnote_relationships = read_relationships(archive, target_of(s.relationships, "footnotes"));
    }
    if (!s.endnotes_xml.empty()) {
        s.endnote_relationships = read_relationships(archive, target_of(s.relationships, "endnotes"));
    }
    s.fonts_xml = read_part(archive, target_of(s.relationships, "fontTable"));
    for (const auto& [id, r] : s.relationships) {
        if (r.type == "diagramData" && !r.external) s.diagrams[id] = diagram_paragraphs(read_part(archive, r.target));
    }
    s.image_dir = std::move(image_dir);
    return s;
}

void extract_pictures(zip_t* archive, const Relationships& relationships, const std::string& image_dir) {
    std::vector<std::string> targets;
    for (const auto& [id, r] : relationships) {
        if (r.type == "image" && !r.external) targets.push_back(r.target);
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (const std::string& target : targets) {
        std::string_view name = file_name(target);
        if (refused_name(name) || !has_entry(archive, target.c_str()) ||
            extract_entry(archive, target.c_str(), image_dir + "/" + std::string(name)) != 0) {
            std::fprintf(stderr, "  !! Failed\n");
        }
    }
}

// ---- the reader's state --------------------------------------------------------

struct Reader::State {
    // What an open element asks for at its end.
    enum class Undo : std::uint8_t {
        none,
        paragraph,
        run,
        table,
        row,
        cell,
        frame,
        vml_frame,
        mute,
        props,
        text,
        instruction,
        alternate,
        field_simple,
        math,
        control,
        link,
    };
    enum class Props : std::uint8_t { none, paragraph, run, cell, control, other };

    struct Open {
        Undo undo = Undo::none;
        bool flag = false;       // alternate: a choice was read; field_simple: a sequence began; cell: muted
        bool reference = false;  // field_simple: a cross-reference began
        bool link = false;       // field_simple: a link began
    };

    // A paragraph waiting for its first child that is not pPr.
    struct Paragraph {
        std::string style;
        NumberingRef numbering;
        bool opened = false;
        bool heading = false;
        bool list = false;
        bool frame_caption = false;  // the caption of the picture held open before it
        bool caption = false;        // of a caption style
        bool after_caption = false;  // a caption paragraph stands right before it: its picture's caption
        // Its mark is deleted or hidden, or it is a drop cap: the document
        // shows it run into the paragraph after it.
        bool joins_next = false;
        ParagraphProps props;              // said on the paragraph itself
        const Style* run_style = nullptr;  // its style resolved, once its runs ask
        bool run_style_known = false;
        bool late_style = false;
    };
    struct Run {
        std::string style;
        RunProps props;
        bool opened = false;
        bool span = false;
        int bits = 0;
        bool hidden = false;
    };
    struct Cell {
        int span = 1;
        bool continued = false;  // continues a vertical merge: written empty
        bool opened = false;
    };
    struct Field {
        bool result = false;  // past w:fldChar separate
        bool sequence = false;
        bool reference = false;     // a cross-reference began at its result
        bool link = false;          // a link began at its result
        std::size_t paragraph = 0;  // the paragraphs open then: it ends with the last of them
        std::string instruction;
    };
    // Lists open in one story (the body, a cell, a note, a text box).
    struct Story {
        struct List {
            int level = 0;  // the level it stands for
            ListKind kind = ListKind::itemize;
            long key = 0;  // the counters it counts with
        };
        std::vector<List> lists;
        bool joined = false;  // its last paragraph was left open for the next one
    };

    Writer* w = nullptr;
    Diagnostics* diagnostics = nullptr;
    Sources sources;
    Fonts fonts;
    Styles styles;
    Numbering numbering;
    Notes footnotes;
    Notes endnotes;

    std::vector<Open> open;
    std::vector<Paragraph> paragraphs;
    std::vector<Run> runs;
    std::vector<Cell> cells;
    std::vector<Field> fields;
    std::vector<bool> controls;  // open content controls: whether each shows its placeholder
    std::vector<Story> stories{Story{}};
    std::unordered_map<std::string, Target> targets;    // bookmarks fields cite, in headings and captions
    std::unordered_set<std::string> link_names;         // bookmarks links lead to
    const Relationships* link_relationships = nullptr;  // of the part being read: addresses of its links
    int mute_depth = 0;
    int instruction_fields = 0;  // open fields still in their instruction
    Props props = Props::none;
    int props_depth = 0;
    bool mark_props = false;    // in the run properties of a paragraph's mark
    int text_depth = 0;         // open w:t
    int instruction_depth = 0;  // open w:instrText
    std::string run_text;
    int frame_depth = 0;
    bool frame_pending = false;  // a drawing whose frame opens at its graphic
    double frame_width = 0;
    bool frame_has_picture = false;
    int lingering_span = 0;                   // style bits of a span kept open past its run, for a next run alike
    bool held_frame = false;                  // a picture's frame waits for a caption below its paragraph
    std::optional<Paragraph> held_paragraph;  // that paragraph, once it ended
    bool caption_closed = false;              // the last body paragraph closed was a caption
    bool replaying = false;
    int math_depth = 0;
    std::unique_ptr<formula::OmmlReader> math;  // the equation being read
    std::string math_name;                      // what feed_math hands it
    std::vector<std::string> math_attr_names;
    std::vector<const char*> math_attrs;
    bool failed = false;
    XML_Parser parser = nullptr;

    void start(const char* raw_name, const char** attrs);
    void end();
    void character_data(std::string_view text);

    void start_w(std::string_view local, const char** attrs);
    void read_property(std::string_view local, const char** attrs);
    void open_pending();
    void open_paragraph();
    void open_run();
    void open_cell();
    void close_paragraph(const Paragraph& p);
    void release_held_frame();
    void end_held_paragraph();
    void close_lingering_span() {
        if (lingering_span == 0) return;
        lingering_span = 0;
        w->end_span();
    }
    void flush_text();
    void set_lists(int level, ListKind kind, int num_id);
    // The number the next item of each level takes, by counter key: lists
    // go on counting across whatever interrupts them.
    std::unordered_map<long, std::array<std::optional<int>, 9>> counters;
    int count_item(int num_id, int level);  // the number the item shows
    void close_lists();
    void end_joined();
    void picture(const char* id, bool link);
    void diagram(const char* id);
    void ensure_frame();
    void note(const char** attrs, bool endnote);
    void field_char(const char** attrs);
    bool begin_reference(std::string_view instruction);
    bool begin_link_field(std::string_view instruction);
    void begin_link(const char** attrs);
    void end_references_of_paragraph();
    void end_undo(Open o);
    void feed_math(Name n, const char** attrs);
    double size_ratio(int half_points, std::string_view style);
    void push(Undo u, bool flag = false, bool reference = false, bool link = false) {
        open.push_back({u, flag, reference, link});
    }
    void mute() {
        ++mute_depth;
        push(Undo::mute);
    }
};

using State = Reader::State;

// ---- notes -----------------------------------------------------------------------

namespace {

// Records the events of each note of a notes part, by id; separators skipped.
Notes record_notes(std::string_view xml) {
    struct Recorder {
        Notes notes;
        std::pair<std::size_t, std::size_t>* current = nullptr;  // the note being recorded: its events
        int depth = 0;
        void add(Notes::Event e) {
            notes.events.push_back(e);
            current->second = notes.events.size();
        }
        void add_string(const char* s) { notes.bytes.append(s, std::strlen(s) + 1); }
    } r;
    if (xml.empty()) return {};
    ParserPtr parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
    if (!parser) return {};
    XML_SetUserData(parser.get(), &r);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            auto& r = *static_cast<Recorder*>(data);
            try {
                ++r.depth;
                Name n = split_name(name);
                if (r.current == nullptr && n.ns == Ns::w && (n.local == "footnote" || n.local == "endnote")) {
                    const char* type = attribute(attrs, Ns::w, "type");
                    const char* id = attribute(attrs, Ns::w, "id");
                    if (id != nullptr && (type == nullptr || std::strcmp(type, "normal") == 0)) {
                        r.current = &r.notes.notes[id];
                        *r.current = {r.notes.events.size(), r.notes.events.size()};
                        r.depth = 1;
                    }
                    return;
                }
                if (r.current == nullptr) return;
                Notes::Event e{Notes::Event::start, r.notes.bytes.size(), 0};
                r.add_string(name);
                for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
                    r.add_string(a[0]);
                    r.add_string(a[1]);
                    ++e.size;
                }
                r.add(e);
            } catch (...) {
                r.current = nullptr;
            }
        },
        [](void* data, const XML_Char*) {
            auto& r = *static_cast<Recorder*>(data);
            if (r.current == nullptr) return;
            if (--r.depth == 0) {
                r.current = nullptr;
                return;
            }
            try {
                r.add({Notes::Event::end});
            } catch (...) {
                r.current = nullptr;
            }
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
        auto& r = *static_cast<Recorder*>(data);
        if (r.current == nullptr || length <= 0) return;
        try {
            const auto n = static_cast<std::size_t>(length);
            // Text split by the parser stays one event: it follows its
            // first piece in the buffer.
            if (r.current->second > r.current->first && r.notes.events.back().kind == Notes::Event::text) {
                r.notes.bytes.append(text, n);
                r.notes.events.back().size += n;
            } else {
                r.add({Notes::Event::text, r.notes.bytes.size(), n});
                r.notes.bytes.append(text, n);
            }
        } catch (...) {
            r.current = nullptr;
        }
    });
    XML_Parse(parser.get(), xml.data(), static_cast<int>(std::min<std::size_t>(xml.size(), INT32_MAX)), 1);
    r.notes.events.shrink_to_fit();
    r.notes.bytes.shrink_to_fit();
    return std::move(r.notes);
}

}  // namespace

void State::note(const char** attrs, bool endnote) {
    const char* id = attribute(attrs, Ns::w, "id");
    if (id == nullptr || replaying) return;
    const Notes& notes = endnote ? endnotes : footnotes;
    auto it = notes.notes.find(id);
    if (it == notes.notes.end()) return;
    flush_text();
    w->begin_note();
    stories.emplace_back();
    replaying = true;
    const Relationships* main_relationships = link_relationships;
    link_relationships = endnote ? &sources.endnote_relationships : &sources.footnote_relationships;
    const std::size_t depth = open.size();
    const std::size_t paragraphs_before = paragraphs.size();
    std::vector<const char*> a;
    for (std::size_t k = it->second.first; k < it->second.second; ++k) {
        const Notes::Event& e = notes.events[k];
        const char* at = notes.bytes.data() + e.at;
        if (e.kind == Notes::Event::text) {
            character_data(std::string_view(at, e.size));
        } else if (e.kind == Notes::Event::end) {
            if (open.size() > depth) end();
        } else {
            const char* name = at;
            at += std::strlen(at) + 1;
            a.clear();
            for (std::size_t i = 0; i < 2 * e.size; ++i) {
                a.push_back(at);
                at += std::strlen(at) + 1;
            }
            a.push_back(nullptr);
            start(name, a.data());
        }
    }
    while (open.size() > depth) end();
    (void)paragraphs_before;
    release_held_frame();
    end_joined();
    close_lists();
    replaying = false;
    link_relationships = main_relationships;
    stories.pop_back();
    w->end_note();
}

// ---- text ------------------------------------------------------------------------

void State::flush_text() {
    if (run_text.empty()) return;
    if (mute_depth == 0 && instruction_fields == 0) {
        if (held_frame) release_held_frame();
        w->text(run_text);
    }
    run_text.clear();
}

void State::character_data(std::string_view text) {
    if (math_depth > 0) {
        math->text(text);
        return;
    }
    if (instruction_depth > 0 && !fields.empty() && fields.back().instruction.size() < 4096) {
        fields.back().instruction.append(text);
    }
    if (text_depth > 0 && mute_depth == 0) run_text.append(text);
}

// ---- paragraphs, runs, cells -----------------------------------------------------

void State::close_lists() {
    Story& story = stories.back();
    while (!story.lists.empty()) {
        w->end_list();
        story.lists.pop_back();
    }
}

// Ends the paragraph left open for the next one, when what follows
// cannot continue it.
void State::end_joined() {
    Story& story = stories.back();
    if (!story.joined) return;
    story.joined = false;
    w->end_paragraph();
}

void State::set_lists(int level, ListKind kind, int num_id) {
    Story& story = stories.back();
    level = std::clamp(level, 0, 8);
    const long key = numbering.counter_key(num_id);
    while (!story.lists.empty() && story.lists.back().level > level) {
        w->end_list();
        story.lists.pop_back();
    }
    if (!story.lists.empty() && story.lists.back().level == level &&
        (story.lists.back().kind != kind || story.lists.back().key != key)) {
        w->end_list();
        story.lists.pop_back();
    }
    auto& next = counters[key];
    while (story.lists.empty() || story.lists.back().level < level) {
        const int at = story.lists.empty() ? 0 : story.lists.back().level + 1;
        const int shown = at < level ? at : level;
        // Levels skipped over take the kind of the level asked for.
        ListLabel label = numbering.label(num_id, shown);
        if (next[static_cast<std::size_t>(shown)]) label.start = *next[static_cast<std::size_t>(shown)];
        w->begin_list(kind, std::move(label));
        story.lists.push_back({shown, kind, key});
        if (at >= level) break;
    }
    count_item(num_id, level);
}

int State::count_item(int num_id, int level) {
    level = std::clamp(level, 0, 8);
    auto& next = counters[numbering.counter_key(num_id)];
    auto& count = next[static_cast<std::size_t>(level)];
    const int shown = count ? *count : numbering.label(num_id, level).start;
    count = shown + 1;
    // Levels below it start over.
    for (int below = level + 1; below < 9; ++below) {
        if (numbering.restarts(num_id, below, level)) next[static_cast<std::size_t>(below)].reset();
    }
    return shown;
}

void State::release_held_frame() {
    if (!held_frame) return;
    held_frame = false;
    w->end_frame();
    end_held_paragraph();
}

void State::end_held_paragraph() {
    if (!held_paragraph) return;
    const bool list = held_paragraph->list;
    held_paragraph.reset();
    w->end_paragraph();
    if (list) w->other_end();  // the end of the item
}

void State::open_paragraph() {
    Paragraph& p = paragraphs.back();
    p.opened = true;
    const int level = styles.heading_level(p.style);
    const bool caption = styles.derives_from(p.style, "caption");
    if (held_frame && held_paragraph && caption && paragraphs.size() == 1 && stories.size() == 1) {
        // The caption of the picture above: read inside its frame.
        held_frame = false;
        p.frame_caption = true;
        ParagraphStyle look;
        look.whole_caption = true;
        if (const Style* style = styles.resolved(p.style)) look.text.on = style->run.bits();
        w->begin_paragraph(look);
        return;
    }
    release_held_frame();
    p.caption = caption;
    p.after_caption = caption_closed && paragraphs.size() == 1 && stories.size() == 1;
    caption_closed = false;
    if (level > 0) {
        end_joined();
        p.heading = true;
        close_lists();
        const Style* style = styles.resolved(p.style);
        // Numbered as its numbering (its own or its style's) says; a
        // heading without one shows no number.
        NumberingRef ref = p.numbering;
        if (style != nullptr && ref.num_id < 0) ref = style->numbering;
        if (style != nullptr && ref.level < 0) ref.level = style->numbering.level;
        const int ilvl = ref.level >= 0 ? ref.level : level - 1;
        HeadingNumber number;
        if (ref.num_id > 0 && numbering.format(ref.num_id, ilvl) == LevelFormat::number) {
            number.label = numbering.label(ref.num_id, ilvl);
            number.number = count_item(ref.num_id, ilvl);
        }
        w->begin_heading(level, style != nullptr ? TextStyle{style->run.bits(), 0} : TextStyle{}, number);
        return;
    }
    ParagraphStyle look;
    look.table_caption = caption;
    look.figure_caption = caption;
    // A caption typed without a number field keeps its label and number.
    look.whole_caption = caption;
    ParagraphProps props = p.props;
    if (const Style* style = styles.resolved(p.style)) {
        if (p.numbering.num_id < 0) p.numbering.num_id = style->numbering.num_id;
        if (p.numbering.level < 0) p.numbering.level = style->numbering.level;
        look.text.on = style->run.bits() & ~(STYLE_UNDERLINE | STYLE_SUPERSCRIPT | STYLE_SUBSCRIPT);
        look.code = style->run.monospace > 0;
        look.literal_blanks = true;
        props.over(style->paragraph_props);
        look.size = size_ratio(style->run.size, p.style);
    }
    if (!caption) {
        look.align = props.align < 0 ? Align::none : static_cast<Align>(props.align);
        look.page_break_before = props.page_break_before > 0;
    }
    std::optional<LevelFormat> format;
    if (p.numbering.num_id > 0) format = numbering.format(p.numbering.num_id, std::max(p.numbering.level, 0));
    if (!format && !caption && stories.back().joined && paragraphs.size() == 1) {
        stories.back().joined = false;  // goes on with the paragraph left open
        return;
    }
    end_joined();
    if (format) {
        p.list = true;
        set_lists(std::max(p.numbering.level, 0),
                  *format == LevelFormat::bullet ? ListKind::itemize : ListKind::enumerate, p.numbering.num_id);
        w->begin_item(false);
    } else {
        close_lists();
    }
    w->begin_paragraph(look);
}

// The size over body text; the Title and Subtitle styles are larger in
// any case.
double State::size_ratio(int half_points, std::string_view style) {
    const double ratio = half_points > 0 ? static_cast<double>(half_points) / styles.body_size() : 0;
    if (ratio < 1.15 && styles.derives_from(style, "title")) return kTitleSize;
    if (ratio < 1.15 && styles.derives_from(style, "subtitle")) return kSubtitleSize;
    return ratio;
}

void State::close_paragraph(const Paragraph& p) {
    if (paragraphs.empty() && stories.size() == 1) caption_closed = p.caption;
    if (p.heading) {
        w->end_heading();
        return;
    }
    if (p.frame_caption) {
        w->end_paragraph();
        w->end_frame();
        end_held_paragraph();
        return;
    }
    if (held_frame) {
        held_paragraph = p;  // stays open with its picture, for a caption
        return;
    }
    if (p.joins_next && !p.list && !p.caption && paragraphs.empty()) {
        stories.back().joined = true;
        return;
    }
    w->end_paragraph();
    if (p.list) w->other_end();  // the end of the item
}

void State::open_run() {
    Run& r = runs.back();
    r.opened = true;
    RunProps props = r.props;
    if (const Style* style = styles.resolved(r.style)) props.over(style->run);
    RunProps hidden = props;
    if (!paragraphs.empty()) {
        Paragraph& p = paragraphs.back();
        if (!p.run_style_known) {
            p.run_style = styles.resolved(p.style);
            p.run_style_known = true;
        }
        if (p.run_style != nullptr) hidden.over(p.run_style->run);
        if (p.run_style != nullptr && p.late_style && !p.heading) props.over(p.run_style->run);
    }
    if (hidden.hidden > 0) {
        r.hidden = true;
        ++mute_depth;
        return;
    }
    // The paragraph's own formatting is the writer's; a run adds to it or
    // switches some of it off.
    // A size well above body text's is the run's own too (runs formatted
    // alike share a group only at the same such size).
    const double ratio = props.size > 0 ? static_cast<double>(props.size) / styles.body_size() : 0;
    const bool larger = ratio >= kLargerText;
    const TextStyle style{props.bits(), props.off_bits(), larger ? ratio : 0};
    const int bits = style.on | (style.off << 8) | (larger ? props.size << 16 : 0);
    // Runs formatted alike share one group: Word splits words into runs
    // for its own reasons (spelling marks, revisions).
    if (bits == lingering_span && bits != 0) {
        lingering_span = 0;
        r.span = true;
        r.bits = bits;
        return;
    }
    close_lingering_span();
    if (bits != 0) {
        if (held_frame) release_held_frame();
        r.span = true;
        r.bits = bits;
        w->begin_span(style);
    }
}

void State::open_cell() {
    Cell& c = cells.back();
    c.opened = true;
    w->begin_cell(c.span, false);
    stories.emplace_back();
    if (c.continued) ++mute_depth;
}

// Opens what waits for its first child that is not a property element.
void State::open_pending() {
    if (!cells.empty() && !cells.back().opened && open.size() >= 1) open_cell();
    if (!paragraphs.empty() && !paragraphs.back().opened) open_paragraph();
    if (!runs.empty() && !runs.back().opened) open_run();
}

// ---- pictures and frames ---------------------------------------------------------

void State::ensure_frame() {
    if (!frame_pending) return;
    frame_pending = false;
    if (held_frame) release_held_frame();
    w->begin_frame(frame_width);
    ++frame_depth;
}

// A diagram's text is written in its frame, a paragraph for each of its
// paragraphs, as a text box's is.
void State::diagram(const char* id) {
    if (id == nullptr || mute_depth > 0) return;
    auto it = sources.diagrams.find(id);
    if (it == sources.diagrams.end()) return;
    flush_text();
    for (const std::string& paragraph : it->second) {
        w->begin_paragraph({});
        w->text(paragraph);
        w->end_paragraph();
    }
}

void State::picture(const char* id, bool link) {
    if (id == nullptr) return;
    ensure_frame();
    auto it = sources.relationships.find(id);
    if (link || it == sources.relationships.end() || it->second.external) {
        w->linked_picture();
        return;
    }
    std::string name(file_name(it->second.target));
    if (refused_name(name)) {
        w->linked_picture();
        return;
    }
    bool present = true;
    if (!sources.image_dir.empty()) {
        std::error_code ec;
        present = std::filesystem::is_regular_file(std::filesystem::path(sources.image_dir) / name, ec);
    }
    frame_has_picture = true;
    if (present && sources.pictures != nullptr) {
        PreparedPicture prepared = sources.pictures->prepare(name, frame_width);
        const bool native = prepared.file == name;
        if (prepared.ok)
            w->picture(prepared.file, true, true, native, prepared.width_px, prepared.height_px);
        else
            w->picture(std::move(name), false, true, true, prepared.width_px, prepared.height_px);
        return;
    }
    const bool readable = includable_by_name(name);
    w->picture(std::move(name), readable, present);
}

// ---- fields ----------------------------------------------------------------------

void State::field_char(const char** attrs) {
    const char* type = attribute(attrs, Ns::w, "fldCharType");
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
        if (instr.starts_with("SEQ ") && instruction_fields == 0) {
            fields.back().sequence = true;
            w->begin_sequence();
        } else if (begin_reference(instr)) {
            fields.back().reference = true;
            fields.back().paragraph = paragraphs.size();
        } else if (begin_link_field(instr)) {
            fields.back().link = true;
            fields.back().paragraph = paragraphs.size();
        }
    } else if (std::strcmp(type, "end") == 0 && !fields.empty()) {
        flush_text();
        if (!fields.back().result) --instruction_fields;
        if (fields.back().sequence) w->end_sequence();
        if (fields.back().reference) w->end_reference();
        if (fields.back().link) w->end_link();
        fields.pop_back();
    }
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
    const char* id = attribute(attrs, Ns::r, "id");
    const char* anchor = attribute(attrs, Ns::w, "anchor");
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

// ---- element events --------------------------------------------------------------

void State::read_property(std::string_view local, const char** attrs) {
    const char* val = attribute(attrs, Ns::w, "val");
    switch (props) {
    case Props::paragraph:
        // pPr/pStyle and pPr/numPr/numId; older properties (pPrChange) and
        // the paragraph mark's run properties say nothing of the text.
        if (paragraphs.empty()) return;
        if (props_depth == 2 && local == "pStyle" && val != nullptr) {
            paragraphs.back().style = val;
            paragraphs.back().run_style_known = false;
            // Said after the paragraph began: its formatting goes with the
            // runs that follow.
            if (paragraphs.back().opened) paragraphs.back().late_style = true;
        } else if (props_depth == 2 && local == "rPr") {
            mark_props = true;
        } else if (props_depth == 2 && local == "framePr") {
            const char* drop = attribute(attrs, Ns::w, "dropCap");
            if (drop != nullptr && (std::strcmp(drop, "drop") == 0 || std::strcmp(drop, "margin") == 0)) {
                paragraphs.back().joins_next = true;
            }
        } else if (props_depth == 2) {
            paragraphs.back().props.read(local, attrs);
        } else if (props_depth == 3 && mark_props) {
            // The mark deleted (accepted, the paragraph runs into the next
            // one) or hidden.
            if (local == "del" || local == "moveFrom" || (local == "vanish" && on_off(val))) {
                paragraphs.back().joins_next = true;
            }
        } else if (props_depth == 3 && local == "numId")
            paragraphs.back().numbering.num_id = static_cast<int>(to_long(val));
        else if (props_depth == 3 && local == "ilvl")
            paragraphs.back().numbering.level = static_cast<int>(to_long(val));
        break;
    case Props::run:
        if (runs.empty() || props_depth != 2) return;
        if (local == "rStyle" && val != nullptr)
            runs.back().style = val;
        else
            runs.back().props.read(local, attrs, fonts);
        break;
    case Props::cell:
        if (cells.empty() || props_depth != 2) return;
        if (local == "gridSpan")
            cells.back().span = std::clamp(static_cast<int>(to_long(val)), 1, 1000);
        else if (local == "vMerge")
            cells.back().continued = val == nullptr || std::strcmp(val, "restart") != 0;
        break;
    case Props::control:
        // A content control showing its placeholder ("Click here to enter
        // text") shows a hint for the author, not the document's text.
        if (props_depth == 2 && local == "showingPlcHdr" && !controls.empty()) controls.back() = on_off(val);
        break;
    case Props::none:
    case Props::other: break;
    }
}

namespace {

// The elements of the main vocabulary the reader acts on, found once per
// element by length and then by name.
enum class Tag : std::uint8_t {
    other,
    pPr,
    rPr,
    tcPr,
    sdtPr,
    sdt,
    sdtContent,
    tblGrid,
    gridCol,
    bookmarkStart,
    muted,
    p,
    tbl,
    tr,
    tc,
    r,
    t,
    instrText,
    tab,
    br,
    noBreakHyphen,
    sym,
    footnoteReference,
    endnoteReference,
    fldChar,
    fldSimple,
    picture,
    mark,
    hyperlink,
};

Tag tag_of(std::string_view l) {
    // Called where `l` has the length of `name`.
    auto is = [&]<std::size_t N>(const char(&name)[N]) { return std::memcmp(l.data(), name, N - 1) == 0; };
    switch (l.size()) {
    case 1: return l[0] == 'p' ? Tag::p : l[0] == 'r' ? Tag::r : l[0] == 't' ? Tag::t : Tag::other;
    case 2: return is("tr") ? Tag::tr : is("tc") ? Tag::tc : is("br") || is("cr") ? Tag::br : Tag::other;
    case 3:
        return is("sdt")   ? Tag::sdt
               : is("pPr") ? Tag::pPr
               : is("rPr") ? Tag::rPr
               : is("tbl") ? Tag::tbl
               : is("tab") ? Tag::tab
               : is("del") ? Tag::muted
               : is("sym") ? Tag::sym
                           : Tag::other;
    case 4:
        return is("tcPr")   ? Tag::tcPr
               : is("trPr") ? Tag::muted
               : is("ptab") ? Tag::tab
               : is("pict") ? Tag::picture
                            : Tag::other;
    case 5: return is("tblPr") ? Tag::muted : is("sdtPr") ? Tag::sdtPr : Tag::other;
    case 6: return is("sectPr") ? Tag::muted : Tag::other;
    case 7:
        return is("tblGrid")                    ? Tag::tblGrid
               : is("gridCol")                  ? Tag::gridCol
               : is("tblPrEx") || is("delText") ? Tag::muted
               : is("fldChar")                  ? Tag::fldChar
               : is("drawing")                  ? Tag::picture
                                                : Tag::other;
    case 8: return is("sdtEndPr") || is("moveFrom") ? Tag::muted : is("proofErr") ? Tag::mark : Tag::other;
    case 9:
        return is("instrText")   ? Tag::instrText
               : is("separator") ? Tag::muted
               : is("fldSimple") ? Tag::fldSimple
               : is("hyperlink") ? Tag::hyperlink
                                 : Tag::other;
    case 10: return is("endnoteRef") ? Tag::muted : is("sdtContent") ? Tag::sdtContent : Tag::other;
    case 11: return is("footnoteRef") ? Tag::muted : is("bookmarkEnd") ? Tag::mark : Tag::other;
    case 12: return is("delInstrText") ? Tag::muted : Tag::other;
    case 13:
        return is("noBreakHyphen")   ? Tag::noBreakHyphen
               : is("bookmarkStart") ? Tag::bookmarkStart
               : is("tblGridChange") ? Tag::muted
                                     : Tag::other;
    case 15: return is("headerReference") || is("footerReference") ? Tag::muted : Tag::other;
    case 16: return is("commentReference") ? Tag::muted : is("endnoteReference") ? Tag::endnoteReference : Tag::other;
    case 17: return is("footnoteReference") ? Tag::footnoteReference : Tag::other;
    case 21: return is("continuationSeparator") ? Tag::muted : is("lastRenderedPageBreak") ? Tag::mark : Tag::other;
    default: return Tag::other;
    }
}

}  // namespace

void State::start_w(std::string_view l, const char** attrs) {
    const Tag tag = tag_of(l);
    const bool run_pending = !runs.empty() && !runs.back().opened;  // it decides on the span itself
    // Bookmarks, proofing marks and properties between two runs formatted
    // alike leave their group open.
    const bool keeps_span = tag == Tag::r || tag == Tag::mark || tag == Tag::bookmarkStart || tag == Tag::pPr ||
                            tag == Tag::rPr || tag == Tag::tcPr;
    if (lingering_span != 0 && props_depth == 0 && !run_pending && !keeps_span) close_lingering_span();
    if (props_depth > 0) {
        ++props_depth;
        push(Undo::props);
        read_property(l, attrs);
        return;
    }
    auto enter_props = [&](Props kind) {
        props = kind;
        props_depth = 1;
        push(Undo::props);
    };
    switch (tag) {
    case Tag::pPr: return enter_props(Props::paragraph);
    case Tag::rPr: return enter_props(runs.empty() ? Props::other : Props::run);
    case Tag::tcPr: return enter_props(Props::cell);
    case Tag::sdtPr: return enter_props(Props::control);
    case Tag::sdt: controls.push_back(false); return push(Undo::control);
    case Tag::sdtContent:
        if (!controls.empty() && controls.back()) return mute();
        break;
    case Tag::gridCol: {
        // Twentieths of a point.
        const double mm = static_cast<double>(to_long(attribute(attrs, Ns::w, "w"))) * 25.4 / 1440;
        w->table_column({mm > 0 && mm <= 5000 ? mm : 0, false});
        return mute();
    }
    case Tag::tblGrid: return push(Undo::none);
    case Tag::muted: return mute();
    case Tag::p:
        if (!cells.empty() && !cells.back().opened) open_cell();
        flush_text();
        paragraphs.push_back({});
        return push(Undo::paragraph);
    case Tag::tbl:
        open_pending();
        caption_closed = false;
        release_held_frame();
        end_joined();
        close_lists();
        w->begin_table();
        return push(Undo::table);
    case Tag::tr: w->begin_row(); return push(Undo::row);
    case Tag::tc: cells.push_back({}); return push(Undo::cell);
    default: break;
    }
    open_pending();
    switch (tag) {
    case Tag::r: runs.push_back({}); return push(Undo::run);
    case Tag::t: ++text_depth; return push(Undo::text);
    case Tag::instrText: ++instruction_depth; return push(Undo::instruction);
    default: break;
    }
    if (held_frame && tag != Tag::mark && tag != Tag::bookmarkStart && tag != Tag::hyperlink) release_held_frame();
    switch (tag) {
    case Tag::tab:
        flush_text();
        if (mute_depth == 0 && instruction_fields == 0) w->blank();
        break;
    case Tag::br:
        flush_text();
        if (mute_depth == 0 && instruction_fields == 0) {
            const char* type = attribute(attrs, Ns::w, "type");
            if (type != nullptr && std::strcmp(type, "page") == 0)
                w->page_break();
            else if (type != nullptr && std::strcmp(type, "column") == 0)
                w->blank();
            else
                w->line_break();
        }
        break;
    case Tag::noBreakHyphen:
        run_text += '-';
        flush_text();
        break;
    case Tag::sym:
        if (const char* code = attribute(attrs, Ns::w, "char"); code != nullptr) {
            std::string text;
            append_utf8(text, symbol_font_char(static_cast<unsigned>(std::strtoul(code, nullptr, 16))));
            run_text += text;
            flush_text();
        }
        break;
    case Tag::footnoteReference:
    case Tag::endnoteReference:
        if (mute_depth == 0 && instruction_fields == 0) note(attrs, tag == Tag::endnoteReference);
        break;
    case Tag::fldChar: field_char(attrs); break;
    case Tag::fldSimple: {
        const char* instr = attribute(attrs, Ns::w, "instr");
        std::string_view i = instr != nullptr ? instr : "";
        while (!i.empty() && i.front() == ' ') i.remove_prefix(1);
        const bool sequence = i.starts_with("SEQ ") && instruction_fields == 0 && mute_depth == 0;
        if (sequence) w->begin_sequence();
        const bool reference = !sequence && begin_reference(i);
        const bool link = !sequence && !reference && begin_link_field(i);
        return push(Undo::field_simple, sequence, reference, link);
    }
    case Tag::picture: flush_text(); break;
    case Tag::bookmarkStart:
        if (!targets.empty() && mute_depth == 0 && instruction_fields == 0) {
            const char* name = attribute(attrs, Ns::w, "name");
            if (name != nullptr && targets.contains(name)) w->anchor(std::string("b:") + name);
        }
        if (!link_names.empty() && mute_depth == 0 && instruction_fields == 0) {
            const char* name = attribute(attrs, Ns::w, "name");
            if (name != nullptr && link_names.contains(name)) w->bookmark(name);
        }
        break;
    case Tag::hyperlink:
        flush_text();
        if (mute_depth > 0 || instruction_fields > 0) break;
        begin_link(attrs);
        return push(Undo::link);
    default: break;
    }
    push(Undo::none);
}

// The equation reader reads names as written with the usual prefixes.
void State::feed_math(Name n, const char** attrs) {
    // The buffers are the state's, kept from one element to the next.
    std::size_t count = 0;
    for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
        Name an = split_name(a[0]);
        if (an.ns != Ns::m && an.ns != Ns::w) continue;
        if (count == math_attr_names.size()) math_attr_names.emplace_back();
        std::string& name = math_attr_names[count++];
        name.assign(an.ns == Ns::m ? "m:" : "w:");
        name.append(an.local);
    }
    math_attrs.clear();
    std::size_t i = 0;
    for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
        Name an = split_name(a[0]);
        if (an.ns != Ns::m && an.ns != Ns::w) continue;
        math_attrs.push_back(math_attr_names[i++].c_str());
        math_attrs.push_back(a[1]);
    }
    math_attrs.push_back(nullptr);
    math_name.assign(n.ns == Ns::m ? "m:" : n.ns == Ns::w ? "w:" : "x:");
    math_name.append(n.local);
    math->start(math_name, math_attrs.data());
}

void State::start(const char* raw_name, const char** attrs) {
    if (mute_depth > 0) {
        ++mute_depth;
        push(Undo::mute);
        return;
    }
    const Name n = split_name(raw_name);
    if (math_depth > 0) {
        feed_math(n, attrs);
        ++math_depth;
        push(Undo::math);
        return;
    }
    switch (n.ns) {
    case Ns::w: start_w(n.local, attrs); return;
    case Ns::m:
        if (n.local == "oMathPara" || n.local == "oMath") {
            open_pending();
            flush_text();
            release_held_frame();
            // A display needs a place where one can stand; an equation
            // among the words of a paragraph is inline.
            const bool display = n.local == "oMathPara" && w->may_stand(Block::display_formula);
            math = std::make_unique<formula::OmmlReader>(display ? formula::Layout::display : formula::Layout::in_line);
            feed_math(n, attrs);
            math_depth = 1;
            push(Undo::math);
            return;
        }
        break;
    case Ns::wp:
        if (n.local == "inline" || n.local == "anchor") {
            open_pending();
            frame_pending = true;
            frame_width = 0;
            frame_has_picture = false;
            push(Undo::frame);
            return;
        }
        if (n.local == "extent") {
            double mm = static_cast<double>(to_long(attribute(attrs, Ns::none, "cx"))) / 36000.0;
            frame_width = mm > 0 && mm <= 5000 ? mm : 0;
        }
        break;
    case Ns::dgm:
        if (n.local == "relIds") diagram(attribute(attrs, Ns::r, "dm"));
        break;
    case Ns::a:
        if (n.local == "graphic")
            ensure_frame();
        else if (n.local == "blip")
            picture(
                attribute(attrs, Ns::r, "embed") ? attribute(attrs, Ns::r, "embed") : attribute(attrs, Ns::r, "link"),
                attribute(attrs, Ns::r, "embed") == nullptr);
        break;
    case Ns::v:
        if (n.local == "shape" || n.local == "rect" || n.local == "roundrect" || n.local == "oval") {
            open_pending();
            if (held_frame) release_held_frame();
            frame_has_picture = false;
            w->begin_frame(vml_width(attribute(attrs, Ns::none, "style")));
            ++frame_depth;
            push(Undo::vml_frame);
            return;
        }
        if (n.local == "imagedata") {
            const char* id = attribute(attrs, Ns::r, "id");
            if (id == nullptr) id = attribute(attrs, Ns::r, "pict");
            picture(id, false);
        }
        break;
    case Ns::mc:
        if (n.local == "AlternateContent") {
            push(Undo::alternate);
            return;
        }
        if (n.local == "Choice" || n.local == "Fallback") {
            // Read the first choice whose requirements are understood, else
            // the fallback: never both.
            Open* alt = open.empty() || open.back().undo != Undo::alternate ? nullptr : &open.back();
            const bool take = alt != nullptr && !alt->flag &&
                              (n.local == "Fallback" || understood(attribute(attrs, Ns::none, "Requires")));
            if (!take) return mute();
            alt->flag = true;
        }
        break;
    default: break;
    }
    push(Undo::none);
}

void State::end_undo(Open o) {
    if (lingering_span != 0 && o.undo != Undo::run && o.undo != Undo::none && o.undo != Undo::props &&
        o.undo != Undo::mute) {
        close_lingering_span();
    }
    switch (o.undo) {
    case Undo::none: break;
    case Undo::mute: --mute_depth; break;
    case Undo::props:
        if (--props_depth == 0) props = Props::none;
        if (props_depth <= 1) mark_props = false;
        break;
    case Undo::text:
        flush_text();
        --text_depth;
        break;
    case Undo::instruction: --instruction_depth; break;
    case Undo::paragraph: {
        flush_text();
        end_references_of_paragraph();
        if (!paragraphs.back().opened) open_paragraph();
        Paragraph p = std::move(paragraphs.back());
        paragraphs.pop_back();
        close_paragraph(p);
        break;
    }
    case Undo::run: {
        flush_text();
        Run r = std::move(runs.back());
        runs.pop_back();
        if (r.hidden) --mute_depth;
        if (r.span) lingering_span = r.bits;
        break;
    }
    case Undo::table:
        flush_text();
        close_lists();
        w->end_table();
        break;
    case Undo::row: w->end_row(); break;
    case Undo::cell: {
        flush_text();
        if (!cells.back().opened) open_cell();
        const Cell c = cells.back();
        cells.pop_back();
        if (c.continued) --mute_depth;
        release_held_frame();
        end_joined();
        close_lists();
        stories.pop_back();
        w->end_cell();
        break;
    }
    case Undo::frame:
        flush_text();
        if (frame_pending) {
            frame_pending = false;
        } else if (frame_depth > 0) {
            --frame_depth;
            // A picture alone in a body paragraph waits for a caption below it.
            const bool alone = frame_depth == 0 && frame_has_picture && paragraphs.size() == 1 && stories.size() == 1 &&
                               cells.empty() && !replaying && (runs.empty() || !runs.back().span) &&
                               !paragraphs.back().after_caption;
            if (alone) {
                held_frame = true;
            } else {
                w->end_frame();
            }
        }
        break;
    case Undo::vml_frame:
        flush_text();
        if (frame_depth > 0) --frame_depth;
        w->end_frame();
        break;
    case Undo::alternate: break;
    case Undo::control:
        if (!controls.empty()) controls.pop_back();
        break;
    case Undo::field_simple:
        flush_text();
        if (o.flag) w->end_sequence();
        if (o.reference) w->end_reference();
        if (o.link) w->end_link();
        break;
    case Undo::link:
        flush_text();
        w->end_link();
        break;
    case Undo::math:
        math->end();
        if (--math_depth == 0) {
            std::string latex;
            math->finish(latex);
            math.reset();
            if (mute_depth == 0 && instruction_fields == 0) w->formula(latex);
        }
        break;
    }
}

void State::end() {
    if (open.empty()) return;
    const Open o = open.back();
    open.pop_back();
    end_undo(o);
}

// ---- the reader ------------------------------------------------------------------

Reader::Reader(Writer& writer, Diagnostics& diagnostics, Sources sources) : s_(std::make_unique<State>()) {
    s_->w = &writer;
    s_->diagnostics = &diagnostics;
    s_->sources = std::move(sources);
    s_->fonts.parse(s_->sources.fonts_xml);
    s_->styles.parse(s_->sources.styles_xml, s_->fonts);
    s_->numbering.parse(s_->sources.numbering_xml);
    s_->footnotes = record_notes(s_->sources.footnotes_xml);
    s_->endnotes = record_notes(s_->sources.endnotes_xml);
    // Recorded: the parts themselves are not needed again.
    std::string().swap(s_->sources.footnotes_xml);
    std::string().swap(s_->sources.endnotes_xml);
}

Reader::~Reader() = default;

namespace {

void stop(State& s) {
    s.failed = true;
    XML_StopParser(s.parser, XML_FALSE);
}

}  // namespace

ParserPtr Reader::make_parser() { return ParserPtr(XML_ParserCreateNS(nullptr, kNamespaceSeparator)); }

namespace {

// Bookmarks that links lead to get labels; the links may come first.
void find_link_names(State& s, std::string_view xml) {
    s.link_names.merge(values_after(xml, "w:anchor=\""));
    s.link_names.merge(values_after(xml, "\\l \""));
    s.link_names.merge(values_after(xml, "\\l &quot;", "&quot;"));
}

}  // namespace

ParseResult Reader::read(std::string_view xml, std::size_t chunk) {
    s_->targets = cited_targets(xml, s_->styles);
    find_link_names(*s_, xml);
    return parse(make_parser(), [&](XML_Parser parser) { return parse_in_pieces(parser, xml, chunk, s_->failed); });
}

void BodyLook::look(std::string_view piece) {
    // A citation's instruction holds "REF", unless written with character
    // references, which Word does not write; a link inside the document
    // names its bookmark as an anchor (or with a HYPERLINK field's \l).
    if (!may_cite_)
        may_cite_ = seams_.look(piece, [](std::string_view text) {
            return find_text(text, "REF") != std::string_view::npos ||
                   find_text(text, "&#") != std::string_view::npos ||
                   find_text(text, "w:anchor=") != std::string_view::npos ||
                   find_text(text, "HYPERLINK") != std::string_view::npos;
        });
}

ParseResult Reader::read_body(ParserPtr parser, Body& body, const BodyLook* looked) {
    BodyLook own;
    if (looked == nullptr) {
        look_through(body, [&own](std::string_view piece) {
            own.look(piece);
            return !own.may_cite();
        });
        looked = &own;
    }
    // The targets are found in the text of the whole part, held only while
    // they are looked for.
    if (std::string whole; looked->may_cite() && read_whole(body, whole)) {
        s_->targets = cited_targets(whole, s_->styles);
        find_link_names(*s_, whole);
    }
    return parse(std::move(parser), [&](XML_Parser p) { return parse_body(p, body, s_->failed); });
}

template <typename Feed>
ParseResult Reader::parse(ParserPtr parser, const Feed& feed) {
    State& s = *s_;
    ParseResult result;
    if (!parser) {
        result.ok = false;
        result.error_text = "out of memory";
        s.w->finish();
        return result;
    }
    s.link_relationships = &s.sources.relationships;
    for (std::string_view part :
         {std::string_view(s.sources.footnotes_xml), std::string_view(s.sources.endnotes_xml)}) {
        find_link_names(s, part);
    }
    s.parser = parser.get();
    XML_SetUserData(parser.get(), &s);
    XML_SetElementHandler(
        parser.get(),
        [](void* data, const XML_Char* name, const XML_Char** attrs) {
            auto& s = *static_cast<State*>(data);
            if (s.failed) return;
            try {
                s.start(name, attrs);
            } catch (...) {
                stop(s);
            }
        },
        [](void* data, const XML_Char*) {
            auto& s = *static_cast<State*>(data);
            if (s.failed) return;
            try {
                s.end();
            } catch (...) {
                stop(s);
            }
        });
    XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
        auto& s = *static_cast<State*>(data);
        if (s.failed || length <= 0) return;
        try {
            s.character_data(std::string_view(text, static_cast<std::size_t>(length)));
        } catch (...) {
            stop(s);
        }
    });
    result = feed(parser.get());
    s.parser = nullptr;
    s.failed = false;
    // Whatever the document left open is closed, innermost first.
    s.flush_text();
    while (!s.open.empty()) s.end();
    s.release_held_frame();
    s.end_joined();
    s.close_lists();
    s.w->finish();
    return result;
}

}  // namespace skelvor::docx
