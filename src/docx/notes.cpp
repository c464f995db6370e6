#include "docx/reader_state.h"

namespace skelvor::docx {

// ---- notes -----------------------------------------------------------------------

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

}  // namespace skelvor::docx
