// The writer's life cycle and the events that belong to no single block.
#include "latex/writer.h"

#include "latex/state.h"

namespace skelvor {

// The writer keeps only the addresses of `out` and `diagnostics`, so both must outlive it. The
// settings are moved into the state, which owns them from then on.
Writer::Writer(Output& out, Settings settings, Diagnostics& diagnostics) : s_(std::make_unique<State>()) {
    s_->out = &out;
    s_->settings = std::move(settings);
    s_->diagnostics = &diagnostics;
    // Read from the stored settings, because the parameter has already been moved from.
    const Settings& set = s_->settings;
    s_->escape = {&diagnostics, set.cjk, set.cyrillic, set.t1, set.greek, set.vietnamese, set.hebrew, set.arabic};
    s_->languages.fixed = !set.main_language.empty();
    s_->languages.main_name = s_->languages.fixed ? set.main_language : "english";
    // An empty answer leaves the name as given. main_name keeps the given spelling either way, and
    // that is what main_language() returns.
    const std::string_view main = babel_canonical(s_->languages.main_name);
    s_->languages.main = main.empty() ? s_->languages.main_name : std::string(main);
    s_->escape.main_cyrillic = s_->languages.main == "russian";
    s_->escape.quote_typed = set.shorthands_off;
}

// Uses s_ directly instead of state(), so setting the language does not write out a pending span.
// When the settings fix the main language, only the tag is recorded.
void Writer::document_language(std::string_view tag) {
    Languages& l = s_->languages;
    l.document = tag;
    if (l.fixed) return;
    std::string_view name = babel_language(tag);
    // Russian is set in T2A, declared only for a text that holds Cyrillic.
    if (name.empty() || (name == "russian" && !s_->settings.cyrillic)) name = "english";
    l.main = name;
    l.main_name = name;
    s_->escape.main_cyrillic = name == "russian";
}

const std::string& Writer::main_language() const { return s_->languages.main_name; }

Writer::~Writer() = default;

// Getting the state is itself a writing step: an ended span and a language environment may go out
// first. Even the const needs() and may_stand() can therefore change the output.
State& Writer::state() const {
    write_ending_span(*s_);
    close_language_environment(*s_, true);
    return *s_;
}

const Needs& Writer::needs() const { return state().needs; }

bool Writer::may_stand(Block block) const { return skelvor::may_stand(state(), block); }

// An open frame takes precedence over a table's caption paragraph. The result points into `s`;
// nullptr means that neither is open.
Caption* active_caption(State& s) {
    if (!s.frames.empty()) return &s.figure_caption;
    if (in_caption_paragraph(s)) return &s.table_caption;
    return nullptr;
}

void close_waiting_float(State& s) {
    if (!s.table_float_open || in_caption_paragraph(s)) return;
    language_break(s);  // the float ends outside the stretch that followed it
    close_table_float(s, nullptr);
}

void before_end(State& s, bool keep_formula) {
    if (!keep_formula) settle_formula(s, false);
    release_held_caption(s);
    // A float must end inside the block it started in.
    close_waiting_float(s);
}

void Writer::begin_omitted() {
    State& s = state();
    release_held_caption(s);
    code_boundary(s);
}

void Writer::end_omitted() { before_end(state()); }

void Writer::begin_section() { begin_omitted(); }

void Writer::end_section() { end_omitted(); }

void Writer::layout_page_end() { code_boundary(state()); }

void Writer::formula_in_text(std::string display, std::string in_line) {
    State& s = state();
    release_held_caption(s);
    code_event(s);
    // A formula still waiting from before has to be settled here, since the two waiting strings
    // are overwritten below.
    settle_formula(s, true);
    // Text already in the line, or a place that takes no display, decides for the inline form at
    // once. Otherwise both forms are kept, because only what follows can tell which one fits.
    if (s.line_started || !skelvor::may_stand(s, Block::display_formula)) {
        formula(in_line);
        return;
    }
    s.formula_waiting = true;
    s.waiting_display = std::move(display);
    s.waiting_inline = std::move(in_line);
}

void Writer::formula(std::string_view latex) {
    State& s = state();
    release_held_caption(s);
    code_event(s);
    settle_formula(s, true);
    if (latex.find("\\begin{") != std::string_view::npos) language_break(s);
    emit_lines(s, latex);
    // What the translation wrote counts as it would in any other text.
    if (latex.find("\\begin{") != std::string_view::npos) s.out->mark(HOLDS_ENVIRONMENT);
    if (holds_command(latex, "\\par")) s.out->mark(HOLDS_PARAGRAPH_END);
}

void Writer::finish() {
    State& s = state();
    close_language_environment(s);
    settle_formula(s, false);
    if (s.code.line == CodeLine::none) close_code_block(s);
    release_held_caption(s);
    release_caption_above(s);
    if (s.table_float_open) close_table_float(s, nullptr);
    // Buffers that never ended are unwound from the innermost outwards. Each text is emitted again
    // together with the marks and edges it was held with, until only the outermost buffer is left.
    while (s.out->depth() > 1) {
        unsigned holds = 0;
        Edges edges;
        std::string text = s.out->pop(&holds, &edges);
        emit_held(s, text, holds, edges);
    }
    write_waiting_bookmarks(s);
    if (s.needs.endnotes) {
        // On a page of their own after the last one, as LibreOffice sets
        // them.
        blank_line(s);
        emit(s, "\\clearpage");
        line_end(s);
        emit(s, "\\theendnotes");
        blank_line(s);
    }
    write_missing_labels(s);
    finish_page(s);
    s.out->settle();
}

}  // namespace skelvor
