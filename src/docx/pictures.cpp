#include "docx/reader_state.h"

namespace skelvor::docx {

// ---- pictures and frames ---------------------------------------------------------

void State::ensure_frame() {
    if (!frame_pending) return;
    frame_pending = false;
    if (held_frame) release_held_frame();
    w->begin_frame(frame_width, frame_in_line);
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

}  // namespace skelvor::docx
