// Stretches of text in other languages: \foreignlanguage once per stretch
// of words, opened where the first word in a language other than the one
// open is written and closed where the next such word comes or the
// paragraph ends, so that runs of one language (a bold word and a plain
// one) share one stretch, and blanks between two stretches of a language
// never part them.
#include "latex/languages.h"

#include <algorithm>
#include <cctype>

#include "latex/state.h"

namespace skelvor {

namespace {

// Languages by their primary subtag, as babel names them; each is loaded
// by the TeX Live packages the preamble's languages come from.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"ca", "catalan"},   {"cs", "czech"},   {"cy", "welsh"},      {"da", "danish"},   {"de", "ngerman"},
    {"en", "english"},   {"es", "spanish"}, {"et", "estonian"},   {"eu", "basque"},   {"fi", "finnish"},
    {"fr", "french"},    {"ga", "irish"},   {"gl", "galician"},   {"hr", "croatian"}, {"hu", "magyar"},
    {"is", "icelandic"}, {"it", "italian"}, {"nb", "norsk"},      {"nl", "dutch"},    {"nn", "nynorsk"},
    {"no", "norsk"},     {"pl", "polish"},  {"pt", "portuguese"}, {"ro", "romanian"}, {"ru", "russian"},
    {"sk", "slovak"},    {"sl", "slovene"}, {"sv", "swedish"},    {"tr", "turkish"},
};

// Other names babel gives those languages.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"american", "english"},  {"british", "english"},      {"USenglish", "english"},   {"UKenglish", "english"},
    {"canadian", "english"},  {"australian", "english"},   {"newzealand", "english"},  {"german", "ngerman"},
    {"austrian", "ngerman"},  {"naustrian", "ngerman"},    {"swissgerman", "ngerman"}, {"nswissgerman", "ngerman"},
    {"francais", "french"},   {"acadian", "french"},       {"canadien", "french"},     {"portuges", "portuguese"},
    {"brazil", "portuguese"}, {"brazilian", "portuguese"}, {"norwegian", "norsk"},     {"hungarian", "magyar"},
    {"slovenian", "slovene"},
};

}  // namespace

std::string_view babel_language(std::string_view tag) {
    const std::size_t end = tag.find_first_of("-_");
    std::string primary(tag.substr(0, end));
    for (char& c : primary) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [code, name] : kLanguages) {
        if (code == primary) return name;
    }
    return {};
}

std::string_view babel_canonical(std::string_view name) {
    for (const auto& [alias, canonical] : kAliases) {
        if (alias == name) return canonical;
    }
    for (const auto& [code, known] : kLanguages) {
        if (known == name) return known;
    }
    return {};
}

namespace {

// babel's name for text tagged `tag` (empty: the document's language);
// empty for the main language and languages without one.
std::string language_name(const State& s, std::string_view tag) {
    const std::string_view name = babel_language(tag.empty() ? std::string_view(s.languages.document) : tag);
    if (name.empty() || name == s.languages.main) return {};
    // Russian text is Cyrillic, whose encoding is declared only for a
    // text that holds Cyrillic letters.
    if (name == "russian" && !s.settings.cyrillic) return {};
    return std::string(name);
}

// The language of text written now in the innermost paragraph.
const std::string& current_language(const State& s) {
    const ParagraphLanguage& p = s.languages.paragraphs.back();
    const auto& spans = s.languages.spans;
    if (!spans.empty() && spans.back().first >= p.spans) return spans.back().second;
    return p.language;
}

// Ends the open stretch, and opens one in `language` unless it is the
// main one.
void settle(State& s, ParagraphLanguage& p, const std::string& language) {
    p.inner_words = false;
    if (language == p.open) return;
    if (!p.open.empty()) emit(s, "}");
    p.open = language;
    if (language.empty()) return;
    emit(s, "\\foreignlanguage{" + language + "}{");
    auto& used = s.needs.languages;
    if (std::find(used.begin(), used.end(), language) == used.end()) used.push_back(language);
}

ParagraphLanguage* managed_paragraph(State& s) {
    if (s.languages.paragraphs.empty() || !s.languages.paragraphs.back().managed) return nullptr;
    return &s.languages.paragraphs.back();
}

}  // namespace

void begin_paragraph_language(State& s, const ParagraphStyle& style, bool managed) {
    // Made in its place: a record moved in copies each of its strings.
    ParagraphLanguage& p = s.languages.paragraphs.emplace_back();
    p.managed = managed;
    p.depth = s.out->depth();
    p.spans = s.spans.size();
    p.language = language_name(s, style.text.language);
}

void end_paragraph_language(State& s) {
    if (s.languages.paragraphs.empty()) return;
    if (ParagraphLanguage* p = managed_paragraph(s); p != nullptr && !p->open.empty()) emit(s, "}");
    s.languages.paragraphs.pop_back();
}

void begin_span_language(State& s, std::string_view tag) {
    if (tag.empty()) return;
    s.languages.spans.emplace_back(s.spans.size(), language_name(s, tag));
}

void end_span_language(State& s) {
    auto& spans = s.languages.spans;
    while (!spans.empty() && spans.back().first >= s.spans.size()) spans.pop_back();
}

void language_words(State& s, std::string_view run) {
    ParagraphLanguage* p = managed_paragraph(s);
    if (p == nullptr) return;
    // Only letters hyphenate: digits and signs stay in the stretch open.
    const bool letters = std::any_of(run.begin(), run.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0 || static_cast<unsigned char>(c) >= 0x80;
    });
    if (!letters) return;
    const std::size_t depth = s.out->depth();
    if (depth == p->depth) {
        settle(s, *p, current_language(s));
    } else if (depth > p->depth && !p->inner_words) {
        p->inner_words = true;
        p->inner_language = current_language(s);
    }
}

void language_span_closing(State& s) {
    ParagraphLanguage* p = managed_paragraph(s);
    if (p == nullptr || !p->inner_words || s.out->depth() != p->depth) return;
    const std::string language = p->inner_language;
    settle(s, *p, language);
}

void language_break(State& s) {
    ParagraphLanguage* p = managed_paragraph(s);
    if (p == nullptr || p->open.empty() || s.out->depth() != p->depth) return;
    emit(s, "}");
    p->open.clear();
}

}  // namespace skelvor
