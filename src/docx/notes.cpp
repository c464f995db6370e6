#include "docx/reader_state.h"

namespace skelvor::docx {

// ---- notes -----------------------------------------------------------------------

namespace {

// Records the events of each note, by id, into `notes`.
struct Recorder {
    Notes notes;
    std::pair<std::size_t, std::size_t>* current = nullptr;  // the note being recorded: its events
    int depth = 0;
    bool failed = false;

    void add(Notes::Event e) {
        notes.events.push_back(e);
        current->second = notes.events.size();
    }
    void add_string(const char* s) { notes.bytes.append(s, std::strlen(s) + 1); }

    void start(const char* name, const char** attrs) {
        ++depth;
        Name n = split_name(name);
        if (current == nullptr && n.ns == Ns::w && (n.local == "footnote" || n.local == "endnote")) {
            const char* type = attribute(attrs, Ns::w, "type");
            const char* id = attribute(attrs, Ns::w, "id");
            if (id != nullptr && (type == nullptr || std::strcmp(type, "normal") == 0)) {
                current = &notes.notes[id];
                *current = {notes.events.size(), notes.events.size()};
                depth = 1;
            }
            return;
        }
        if (current == nullptr) return;
        Notes::Event e{Notes::Event::start, notes.bytes.size(), 0};
        add_string(name);
        for (const char** a = attrs; a != nullptr && a[0] != nullptr; a += 2) {
            add_string(a[0]);
            add_string(a[1]);
            ++e.size;
        }
        add(e);
    }
    void end(const char* /*name*/) {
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

Notes record_notes(std::string_view xml) {
    if (xml.empty()) return {};
    ParserPtr parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
    if (!parser) return {};
    Recorder r;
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
    w->begin_note();
    stories.emplace_back();
    replaying = true;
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
    link_relationships = main_relationships;
    stories.pop_back();
    w->end_note();
}

}  // namespace skelvor::docx
