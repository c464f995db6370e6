// Stretches of text in other languages: \foreignlanguage once per stretch
// of words, opened where the first word in a language other than the one
// open is written and closed where the next such word comes or the
// paragraph ends, so that runs of one language (a bold word and a plain
// one) share one stretch, and blanks between two stretches of a language
// never part them.
#include "latex/languages.h"

#include <algorithm>
#include <cctype>
#include <utility>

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
    const std::string_view primary = tag.substr(0, tag.find_first_of("-_"));
    const auto same = [primary](std::string_view code) {
        if (code.size() != primary.size()) return false;
        for (std::size_t i = 0; i < code.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(primary[i])) != code[i]) return false;
        }
        return true;
    };
    for (const auto& [code, name] : kLanguages) {
        if (same(code)) return name;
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
// Ends the open stretch before the blanks the text ends in: they part it
// from the words after it (not the blank of a control space).
void close_stretch(State& s) {
    std::string& text = dest(s);
    std::size_t at = text.size();
    while (at > 0 && text[at - 1] == ' ') --at;
    if (at == text.size() || at == 0 || text[at - 1] == '\\') {
        text += '}';
        return;
    }
    text.insert(at, 1, '}');
}

void settle(State& s, ParagraphLanguage& p, const std::string& language) {
    p.inner_words = false;
    if (language.empty()) p.main_words = true;
    if (language == p.open) return;
    if (!p.open.empty()) close_stretch(s);
    p.open = language;
    if (language.empty()) return;
    const std::string open = "\\foreignlanguage{" + language + "}{";
    emit(s, open);
    if (p.stretches++ == 0) {
        // In main.tex, where it opened counts from the body's start.
        p.open_depth = s.out->depth();
        p.open_at = (p.open_depth == 1 ? s.out->position() : std::as_const(*s.out).top().size()) - open.size();
    }
    auto& used = s.needs.languages;
    if (std::find(used.begin(), used.end(), language) == used.end()) used.push_back(language);
}

ParagraphLanguage* managed_paragraph(State& s) {
    if (s.languages.paragraphs.empty() || !s.languages.paragraphs.back().managed) return nullptr;
    return &s.languages.paragraphs.back();
}

}  // namespace

void begin_paragraph_language(State& s, const ParagraphStyle& style, bool managed) {
    // Inside a group set word by word (a text box in an underlined span)
    // no stretch may open around the paragraph: its words switch on their own.
    if (s.word_by_word_spans > 0) managed = false;
    // Made in its place: a record moved in copies each of its strings.
    ParagraphLanguage& p = s.languages.paragraphs.emplace_back();
    p.managed = managed;
    p.depth = s.out->depth();
    p.spans = s.spans.size();
    p.language = language_name(s, style.text.language);
    p.start = std::exchange(s.languages.next_start, static_cast<std::size_t>(-1));
}

void end_paragraph_language(State& s) {
    if (s.languages.paragraphs.empty()) return;
    Languages& l = s.languages;
    l.whole.clear();
    if (ParagraphLanguage* p = managed_paragraph(s); p != nullptr && !p->open.empty()) {
        // Wholly in the language of its one stretch: the stretch gives way
        // to an environment around the paragraph.
        const std::string open = "\\foreignlanguage{" + p->open + "}{";
        const bool bottom = s.out->depth() == 1;
        const std::string_view text = bottom ? s.out->since(p->open_at)
                                             : std::string_view(std::as_const(*s.out).top())
                                                   .substr(std::min(p->open_at, std::as_const(*s.out).top().size()));
        const bool whole = p->start != static_cast<std::size_t>(-1) && s.out->holds_position(p->start) &&
                           p->stretches == 1 && !p->main_words && p->open_depth == s.out->depth() &&
                           text.starts_with(open);
        if (whole) {
            if (bottom) {
                s.out->erase(p->open_at, open.size());
            } else {
                s.out->top().erase(p->open_at, open.size());
            }
            l.whole = p->open;
            l.whole_start = p->start;
        } else {
            close_stretch(s);
        }
    }
    l.paragraphs.pop_back();
}

void paragraph_may_stand_apart(State& s) {
    Languages& l = s.languages;
    l.next_start = s.out->position();
    s.out->keep_from(l.environment.empty() ? l.next_start : l.environment_end);
}

void paragraph_text_starts(State& s) {
    if (!s.languages.whole.empty()) s.languages.whole_start = s.out->position();
}

void paragraph_language_written(State& s) {
    Languages& l = s.languages;
    if (!l.paragraphs.empty()) return;  // a note's paragraph: the one around it decides
    if (l.whole.empty()) {
        if (l.environment.empty()) s.out->keep_from(static_cast<std::size_t>(-1));
        return;
    }
    const std::string language = std::exchange(l.whole, std::string());
    // It began after the line ends that waited before it.
    std::size_t start = l.whole_start;
    const std::size_t lead = s.out->since(start).find_first_not_of(" \n");
    if (lead != std::string_view::npos) start += lead;
    if (!l.environment.empty()) {
        const std::string_view between = s.out->since(l.environment_end);
        const std::size_t gap = start - l.environment_end;
        const bool joins = language == l.environment && gap <= between.size() &&
                           between.substr(0, gap).find_first_not_of(" \n") == std::string_view::npos;
        if (joins) {
            l.environment_end = s.out->position();
            return;
        }
        const std::size_t before = s.out->position();
        close_language_environment(s);
        start += s.out->position() - before;
    }
    const std::string begin = "\\begin{otherlanguage}{" + language + "}\n";
    if (!s.out->insert(start, begin)) return;
    l.environment = language;
    l.environment_end = s.out->position();
    s.out->keep_from(l.environment_end);
    s.out->mark(HOLDS_ENVIRONMENT);
    auto& used = s.needs.languages;
    if (std::find(used.begin(), used.end(), language) == used.end()) used.push_back(language);
}

void close_language_environment(State& s, bool far) {
    Languages& l = s.languages;
    if (l.environment.empty()) {
        if (!far) s.out->keep_from(static_cast<std::size_t>(-1));
        return;
    }
    // A megabyte behind: memory for it is not kept longer.
    constexpr std::size_t kFarBehind = 1 << 20;
    if (far && s.out->position() - l.environment_end < kFarBehind) return;
    s.out->insert(l.environment_end, "\n\\end{otherlanguage}");
    l.environment.clear();
    s.out->keep_from(static_cast<std::size_t>(-1));
}

void begin_span_language(State& s, std::string_view tag) {
    if (tag.empty()) return;
    s.languages.spans.emplace_back(s.spans.size(), language_name(s, tag));
}

void end_span_language(State& s) {
    auto& spans = s.languages.spans;
    while (!spans.empty() && spans.back().first >= s.spans.size()) spans.pop_back();
}

bool language_managed(State& s) { return managed_paragraph(s) != nullptr; }

bool in_greek_stretch(State& s) {
    const ParagraphLanguage* p = managed_paragraph(s);
    if (p == nullptr) return false;
    if (s.out->depth() > p->depth && p->inner_words) return p->inner_language == "greek";
    return p->open == "greek";
}

std::string language_words(State& s, std::string_view run, Script script) {
    ParagraphLanguage* p = managed_paragraph(s);
    if (p == nullptr) return {};
    // Only letters hyphenate: digits and signs stay in the stretch open.
    const bool letters = std::any_of(run.begin(), run.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0 || static_cast<unsigned char>(c) >= 0x80;
    });
    if (!letters || script == Script::neutral) return {};
    // Greek and Cyrillic letters are set in their language's encoding,
    // whatever language the document tags them with.
    std::string language = script == Script::greek      ? std::string("greek")
                           : script == Script::cyrillic ? std::string(s.languages.main == "russian" ? "" : "russian")
                                                        : current_language(s);
    const std::size_t depth = s.out->depth();
    if (depth == p->depth) {
        settle(s, *p, language);
    } else if (depth > p->depth && !p->inner_words) {
        p->inner_words = true;
        p->inner_language = language;
    } else if (depth > p->depth && language != p->inner_language) {
        // A span's words in two languages: the stretch around the span
        // takes the first, these switch on their own.
        std::string own = language.empty() ? s.languages.main_name : language;
        auto& used = s.needs.languages;
        if (!language.empty() && std::find(used.begin(), used.end(), language) == used.end()) used.push_back(language);
        return own;
    }
    return {};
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
