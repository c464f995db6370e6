#include "docx/reader_state.h"

namespace skelvor::docx {

// ---- pictures and frames ---------------------------------------------------------

void State::ensure_frame() {
    if (!frame_pending) return;
    frame_pending = false;
    if (held_frame) release_held_frame();
    w->begin_frame(frame_width, frame_in_line);
    ++frame_depth;
    stories.emplace_back();  // a text box's lists are its own
}

void State::end_frame_story() {
    end_joined();
    close_lists();
    if (stories.size() > 1) stories.pop_back();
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

// What a drawing holds, by its graphic data's kind: shapes and charts are
// not drawn (a shape's text is read as a text box's).
void State::graphic_data(const char* uri) {
    if (uri == nullptr) return;
    const std::string_view kind = uri;
    if (kind.ends_with("/wordprocessingShape") || kind.ends_with("/wordprocessingGroup") ||
        kind.ends_with("/wordprocessingCanvas")) {
        diagnostics->count(Lost::shape);
    } else if (kind.ends_with("/chart") || kind.ends_with("/chartex")) {
        diagnostics->count(Lost::chart);
    }
}

void State::picture(const char* id, bool link, Crop crop) {
    if (id == nullptr) return;
    ensure_frame();
    auto it = sources.relationships.find(id);
    if (link || it == sources.relationships.end() || it->second.external) {
        w->linked_picture();
        return;
    }
    std::string name(file_name(it->second.target));
    if (refused_picture_name(name)) {
        w->linked_picture();
        return;
    }
    frame_has_picture = true;
    write_picture(*w, sources.image_dir, sources.pictures, std::move(name), frame_width, crop);
}

}  // namespace skelvor::docx
