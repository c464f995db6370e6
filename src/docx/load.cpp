#include "docx/reader_state.h"

namespace skelvor::docx {
namespace {

std::string read_part(const Package& package, const std::string& name) {
    EntryData data;
    std::string error;
    if (name.empty() || !package.has(name)) return {};
    if (package.read(name, data, error) != ReadStatus::ok) return {};
    return std::string(data.view());
}

std::string target_of(const Relationships& rels, std::string_view type) {
    for (const auto& [id, r] : rels) {
        if (r.type == type && !r.external) return r.target;
    }
    return {};
}

}  // namespace

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string_view file_name(std::string_view path) { return path.substr(path.rfind('/') + 1); }

Sources load_sources(const Package& package, const std::string& part, std::string image_dir) {
    Sources s;
    s.part = part;
    s.relationships = read_relationships(package, part);
    s.styles_xml = read_part(package, target_of(s.relationships, "styles"));
    s.numbering_xml = read_part(package, target_of(s.relationships, "numbering"));
    s.footnotes_xml = read_part(package, target_of(s.relationships, "footnotes"));
    s.endnotes_xml = read_part(package, target_of(s.relationships, "endnotes"));
    // Links in the notes name their addresses in the notes' relationships.
    if (!s.footnotes_xml.empty()) {
        s.footnote_relationships = read_relationships(package, target_of(s.relationships, "footnotes"));
    }
    if (!s.endnotes_xml.empty()) {
        s.endnote_relationships = read_relationships(package, target_of(s.relationships, "endnotes"));
    }
    s.fonts_xml = read_part(package, target_of(s.relationships, "fontTable"));
    s.page_parts = load_page_parts(package, s.relationships);
    for (const auto& [id, r] : s.relationships) {
        if (r.type == "diagramData" && !r.external) s.diagrams[id] = diagram_paragraphs(read_part(package, r.target));
    }
    s.image_dir = std::move(image_dir);
    return s;
}

void extract_pictures(const Package& package, const Relationships& relationships, const std::string& image_dir,
                      Diagnostics& d) {
    std::vector<std::string> targets;
    for (const auto& [id, r] : relationships) {
        if (r.type == "image" && !r.external) targets.push_back(r.target);
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (const std::string& target : targets) {
        std::string_view name = file_name(target);
        if (refused_picture_name(name) || !package.has(target) ||
            package.extract(target, image_dir + "/" + std::string(name), d) != 0) {
            d.problem("  !! Failed");
        }
    }
}

}  // namespace skelvor::docx
