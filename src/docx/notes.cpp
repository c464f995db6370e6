#include "docx/reader_state.h"

namespace skelvor::docx {

// ---- notes -----------------------------------------------------------------------

namespace {

// The prefix a recorded name takes for its namespace: the names of a notes
// part are recorded through the prefixes it declares, and replayed through
// these (recorded_prefixes). Names of other namespaces take one bound to
// none.
std::string_view recorded_prefix(Ns ns) {
    switch (ns) {
    case Ns::none: return {};
    case Ns::w: return "w";
    case Ns::r: return "r";
    case Ns::m: return "m";
    case Ns::a: return "a";
    case Ns::wp: return "wp";
    case Ns::v: return "v";
    case Ns::mc: return "mc";
    case Ns::dgm: return "dgm";
    case Ns::package: return "pr";
    case Ns::other: break;
    }
    return "x";
}

// Records the events of each note, by id, into `notes`. The part is parsed
// without namespace processing, as the body is; a name whose prefix is
// bound to none ends the part there, as that processing would.
struct Recorder {
    XML_Parser parser = nullptr;
    Notes notes;
    Prefixes prefixes;
    std::pair<std::size_t, std::size_t>* current = nullptr;  // the note being recorded: its events
    int depth = 0;
    bool failed = false;

    void add(Notes::Event e) {
        notes.events.push_back(e);
        current->second = notes.events.size();
    }
    // `name` as recorded: its namespace's own prefix, then its local name.
    void add_name(Name n) {
        const std::string_view prefix = recorded_prefix(n.ns);
        if (!prefix.empty()) {
            notes.bytes.append(prefix);
            notes.bytes += ':';
        }
        notes.bytes.append(n.local);
        notes.bytes += '\0';
    }
    // Whether `n`, read from `raw`, names a prefix bound to none.
    bool unbound(Name n, const char* raw) const {
        if (n.ns != Ns::other) return false;
        const std::string_view full = raw;
        const std::size_t colon = full.find(':');
        return colon != std::string_view::npos && !prefixes.binds(full.substr(0, colon));
    }
    void stop() {
        failed = true;
        XML_StopParser(parser, XML_FALSE);
    }

    void start(const char* name, const char** attrs) {
        prefixes.enter(attrs);
        ++depth;
        const Name n = split_name(name, &prefixes);
        if (unbound(n, name)) return stop();
        for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
            if (!Prefixes::is_declaration(a[0]) && std::strchr(a[0], ':') != nullptr &&
                unbound(split_name(a[0], &prefixes), a[0]))
                return stop();
        }
        if (current == nullptr && n.ns == Ns::w && (n.local == "footnote" || n.local == "endnote")) {
            const char* type = attribute(attrs, Ns::w, "type", &prefixes);
            const char* id = attribute(attrs, Ns::w, "id", &prefixes);
            if (id != nullptr && (type == nullptr || std::strcmp(type, "normal") == 0)) {
                current = &notes.notes[id];
                *current = {notes.events.size(), notes.events.size()};
                depth = 1;
            }
            return;
        }
        if (current == nullptr) return;
        Notes::Event e{Notes::Event::start, notes.bytes.size(), 0};
        add_name(n);
        for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
            if (Prefixes::is_declaration(a[0])) continue;
            // An attribute without a prefix has no namespace.
            const Name an = std::strchr(a[0], ':') != nullptr ? split_name(a[0], &prefixes) : Name{Ns::none, a[0]};
            add_name(an);
            notes.bytes.append(a[1]);
            notes.bytes += '\0';
            ++e.size;
        }
        add(e);
    }
    void end(const char* /*name*/) {
        prefixes.leave();
        if (current == nullptr) return;
        if (--depth == 0) {
            current = nullptr;
            return;
        }
        add({Notes::Event::end});
    }
    void text(std::string_view text) {
        if (current == nullptr) return;
        // Text split by the parser stays one event: it follows its first
        // piece in the buffer.
        if (current->second > current->first && notes.events.back().kind == Notes::Event::text) {
            notes.bytes.append(text);
            notes.events.back().size += text.size();
        } else {
            add({Notes::Event::text, notes.bytes.size(), text.size()});
            notes.bytes.append(text);
        }
    }
};

}  // namespace

Prefixes recorded_prefixes() {
    static constexpr const char* kDeclarations[] = {
        "xmlns:w",   "http://schemas.openxmlformats.org/wordprocessingml/2006/main",
        "xmlns:r",   "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
        "xmlns:m",   "http://schemas.openxmlformats.org/officeDocument/2006/math",
        "xmlns:a",   "http://schemas.openxmlformats.org/drawingml/2006/main",
        "xmlns:wp",  "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing",
        "xmlns:v",   "urn:schemas-microsoft-com:vml",
        "xmlns:mc",  "http://schemas.openxmlformats.org/markup-compatibility/2006",
        "xmlns:dgm", "http://schemas.openxmlformats.org/drawingml/2006/diagram",
        "xmlns:pr",  "http://schemas.openxmlformats.org/package/2006/relationships",
        nullptr};
    Prefixes prefixes;
    prefixes.enter(const_cast<const char**>(kDeclarations));
    return prefixes;
}

Notes record_notes(std::string_view xml) {
    if (xml.empty()) return {};
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) return {};
    Recorder r;
    r.parser = parser.get();
    set_handler(parser.get(), r);
    // A notes part that is not well-formed keeps the notes before the
    // fault, the last one as far as it was read: whatever it leaves open
    // is closed where it is written.
    parse_in_pieces(parser.get(), xml, 0, r.failed);
    r.notes.events.shrink_to_fit();
    r.notes.bytes.shrink_to_fit();
    return std::move(r.notes);
}

void State::note(const char** attrs, bool endnote) {
    const char* id = attr(attrs, Ns::w, "id");
    if (id == nullptr || replaying) return;
    const Notes& notes = endnote ? endnotes : footnotes;
    auto it = notes.notes.find(id);
    if (it == notes.notes.end()) return;
    flush_text();
    w->begin_note(endnote);
    stories.emplace_back();
    replaying = true;
    // Recorded names read through the prefixes they were recorded with.
    std::swap(prefixes, note_prefixes);
    const Relationships* main_relationships = link_relationships;
    link_relationships = endnote ? &sources.endnote_relationships : &sources.footnote_relationships;
    const std::size_t depth = open.size();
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
    release_held_frame();
    end_joined();
    close_lists();
    replaying = false;
    std::swap(prefixes, note_prefixes);
    link_relationships = main_relationships;
    stories.pop_back();
    w->end_note();
}

}  // namespace skelvor::docx
