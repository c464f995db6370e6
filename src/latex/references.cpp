// Cross-references: targets get labels "ref:<n>" where their float or
// heading is written; a reference becomes \ref or \pageref. A reference may
// come before its target, so a target that never got its label (its
// caption was set as body text, its heading as bold words) is given one at
// the end of the document, showing what the document showed: LaTeX then
// never prints "??" for it.
#include <algorithm>
#include <cctype>

#include "latex/state.h"

namespace skelvor {

std::string target_label(State& s, std::string_view key) {
    const int number = static_cast<int>(s.targets.size()) + 1;
    auto [it, added] = s.targets.try_emplace(std::string(key));
    if (added) it->second.number = number;
    return "ref:" + std::to_string(it->second.number);
}

std::string anchor_lines(State& s, const std::vector<std::string>& keys, std::string_view indent) {
    std::string lines;
    for (const std::string& key : keys) {
        std::string label = target_label(s, key);
        State::Target& t = s.targets.find(key)->second;
        if (t.labelled) continue;  // a name stands once; a second label would be a LaTeX warning
        t.labelled = true;
        lines += indent;
        lines += "\\label{" + label + "}\n";
    }
    return lines;
}

void Writer::anchor(std::string_view key) {
    State& s = state();
    if (key.empty()) return;
    if (Caption* c = active_caption(s)) {
        c->anchors.emplace_back(key);
    } else if (in_heading(s)) {
        s.heading_anchors.emplace_back(key);
    }
}

void Writer::begin_reference(RefForm form, std::string_view key) {
    State& s = state();
    release_held_caption(s);
    code_event(s);
    s.references.push_back({form, std::string(key)});
    s.out->push(LineEnds::kept, true);
}

namespace {

// The last blank-separated word of `latex` and what stands before it, when
// no group spans the blank.
bool split_last_word(std::string_view latex, std::string_view* before, std::string_view* word) {
    while (!latex.empty() && latex.back() == ' ') latex.remove_suffix(1);
    const std::size_t blank = latex.rfind(' ');
    if (blank == std::string_view::npos) return false;
    int depth = 0;
    for (std::size_t i = 0; i < blank; ++i) {
        if (latex[i] == '\\' && i + 1 < blank) {
            ++i;  // an escaped brace opens no group
        } else if (latex[i] == '{') {
            ++depth;
        } else if (latex[i] == '}') {
            --depth;
        }
        if (depth < 0) return false;
    }
    if (depth != 0) return false;
    *before = latex.substr(0, blank);
    while (!before->empty() && before->back() == ' ') before->remove_suffix(1);
    *word = latex.substr(blank + 1);
    return !before->empty();
}

// "Figure 3", "Tabelle 2.1", "Table IV": a label word or two, then a number.
bool is_word_and_number(std::string_view before, std::string_view number) {
    if (std::count(before.begin(), before.end(), ' ') > 1 || number.empty() || number.size() > 12) return false;
    bool digit = false;
    bool upper = true;
    for (char c : number) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '.' && c != '-') return false;
        digit = digit || std::isdigit(u) != 0;
        upper = upper && std::isupper(u) != 0;
    }
    return digit || (upper && number.size() <= 4);
}

}  // namespace

void Writer::end_reference() {
    State& s = state();
    before_end(s);
    if (s.references.empty()) return;
    const State::OpenReference ref = std::move(s.references.back());
    s.references.pop_back();
    unsigned holds = 0;
    Edges edges;
    std::string text = s.out->pop(&holds, &edges);
    // Anything but words (a note, a break, a line end) keeps the text as it
    // stands: what a reference shows is one line.
    if (ref.form == RefForm::text || holds != 0 || is_blank(text)) {
        emit_held(s, text, holds, edges);
        s.out->recycle(std::move(text));
        return;
    }
    // Only blanks waited before its words (a line end would have marked
    // it): they belong to its text.
    text.insert(0, edges.before);
    std::string_view value = text;
    std::string latex;
    if (ref.form == RefForm::word_and_number) {
        std::string_view before;
        std::string_view word;
        if (split_last_word(text, &before, &word) && is_word_and_number(before, word)) {
            latex.append(before);
            latex += '~';
            value = word;
        } else if (!is_word_and_number({}, text)) {
            // Not the label and number the target shows (a caption's whole
            // text, say): the text stays.
            emit_held(s, text, holds);
            s.out->recycle(std::move(text));
            return;
        }
    }
    const std::string label = target_label(s, ref.key);
    State::Target& target = s.targets.find(ref.key)->second;
    target.referenced = true;
    latex += ref.form == RefForm::page ? "\\pageref{" : "\\ref{";
    latex += label;
    latex += '}';
    if (target.value.empty()) target.value.assign(value);
    emit(s, latex);
    s.line_started = true;
    s.out->recycle(std::move(text));
}

// Labels for targets referenced but never labelled, defined for the
// preamble as \label and the auxiliary file would define them: the
// reference shows its text. The five fields suit \ref with and without
// hyperref; an empty anchor makes no link.
void write_missing_labels(State& s) {
    std::vector<const State::Target*> missing;
    for (const auto& [key, t] : s.targets) {
        if (t.referenced && !t.labelled) missing.push_back(&t);
    }
    std::sort(missing.begin(), missing.end(),
              [](const State::Target* a, const State::Target* b) { return a->number < b->number; });
    for (const State::Target* t : missing) {
        std::string& line = s.needs.definitions;
        line += "\\expandafter\\def\\csname r@ref:";
        line += std::to_string(t->number);
        line += "\\endcsname{{";
        line += t->value;
        line += "}{";
        line += t->value;
        line += "}{}{}{}}\n";
    }
}

}  // namespace skelvor
