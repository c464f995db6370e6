// Formula objects: a draw:object names a directory of the package whose
// content.xml is a MathML document; the formula translation turns it into
// an IEEEeqnarray environment, or $...$ where no display can stand.
#include <cinttypes>
#include <new>
#include <optional>

#include "formula/formula.h"
#include "odt/reader.h"
#include "package/attributes.h"
#include "package/package.h"
#include "package/path_segments.h"

namespace skelvor::odt {
namespace {

constexpr std::uint64_t kLargestObject = UINT32_MAX;

// Entry names that climb out of the object's directory or start at the
// root of the package are refused.
bool entry_name_safe(std::string_view entry) { return !entry.starts_with('/') && !has_parent_segment(entry); }

std::string encountered(const std::string& entry, long size) {
    return "  >> Ecountered draw:object " + entry + " of size " + std::to_string(size);
}

}  // namespace

std::string formula_entry_path(std::string_view href) {
    if (href.starts_with("./")) href.remove_prefix(2);
    std::string entry(href);
    if (!entry.ends_with('/')) entry.push_back('/');
    entry += "content.xml";
    return entry;
}

void Reader::formula_object(const char** attrs) {
    w_.other_start();
    const char* href = attr_value(attrs, "xlink:href");
    if (href == nullptr) {
        diagnostics_.problem("  !! draw:object without xlink:href skipped");
        return;
    }
    const std::string entry = formula_entry_path(href);
    if (!entry_name_safe(entry)) {
        diagnostics_.problem("  !! Refusing object path " + entry + " (" + href + ")");
        return;
    }
    if (sources_.archive == nullptr) {
        diagnostics_.problem("  !! Unable to open " + entry + " (" + href + "): no package open");
        return;
    }
    const bool in_line = !w_.may_stand(Block::display_formula);
    const std::string key = entry + (in_line ? "\n$" : "\n");
    if (auto it = formulas_.find(key); it != formulas_.end()) {
        // An object translated before, with the same console lines.
        diagnostics_.progress(encountered(entry, it->second.size));
        if (!it->second.translated) diagnostics_.problem("  !! ERROR: Math flavour not detected");
        else w_.formula(it->second.latex);
        return;
    }
    EntryData xml;
    std::string error;
    switch (read_entry(sources_.archive, entry.c_str(), xml, error, kLargestObject)) {
    case ReadStatus::ok:
        break;
    case ReadStatus::cannot_open:
        diagnostics_.problem("  !! Unable to open " + entry + " (" + href + "): " + error);
        return;
    case ReadStatus::too_large:
        diagnostics_.problem("  !! Formula object " + entry + " is too large (" + std::to_string(xml.claimed) +
                             " bytes)");
        return;
    case ReadStatus::no_memory:
        diagnostics_.progress(encountered(entry, static_cast<long>(xml.claimed)));
        diagnostics_.problem("  !! Out of memory reading " + entry + " (" + std::to_string(xml.claimed) + " bytes)");
        return;
    case ReadStatus::short_read:
        diagnostics_.progress(encountered(entry, static_cast<long>(xml.claimed)));
        diagnostics_.problem("  !! Content fragmented");
        return;
    }
    diagnostics_.progress(encountered(entry, static_cast<long>(xml.size)));
    std::string latex;
    FormulaFlavour flavour = FormulaFlavour::undetected;
    try {
        flavour = in_line ? translate_mathml_inline(xml.view(), latex) : translate_mathml(xml.view(), latex);
    } catch (const std::bad_alloc&) {
        diagnostics_.problem("  !! Out of memory translating " + entry);
        return;
    }
    Formula& cached = formulas_[key];
    cached.size = static_cast<long>(xml.size);
    cached.translated = flavour != FormulaFlavour::undetected;
    if (!cached.translated) {
        diagnostics_.problem("  !! ERROR: Math flavour not detected");
        return;
    }
    w_.formula(latex);
    cached.latex = std::move(latex);
}

}  // namespace skelvor::odt
