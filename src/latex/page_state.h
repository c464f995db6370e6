// What the writer keeps of the page between events: the document's first
// page style and look, the page styles met in the body, and the columns
// open there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "latex/page.h"

namespace skelvor {

struct PageState {
    std::optional<PageStyle> document;  // the first page's style: the preamble's
    std::optional<BodyLook> look;
    int class_size = 10;               // the class's size option the body's look gives, in points
    std::optional<PageStyle> current;  // the style of the pages being written
    // The styles of heads and feet the body switches to, in the order
    // first met (the first: the document's); each is defined once.
    std::vector<PageStyle> styles;
    std::size_t current_running = 0;  // the index of the one in force
    bool columns_open = false;        // the page's multicols environment is open
    // Sections in columns of their own: for each begun, whether it opened
    // a multicols environment; how many of those are open.
    std::vector<bool> column_groups;
    int section_columns = 0;
    bool multicol = false;         // a multicols environment was written
    bool new_geometry = false;     // the body changes the page's geometry
    bool chapter_written = false;  // a top-level heading was written as \chapter
    bool chapter_named = false;    // a top-level heading's number has words before it
};

struct State;
// Ends what the body's page left open (columns), before the end of the
// document, and sets the preamble's page lines in the needs.
void finish_page(State& s);

}  // namespace skelvor
