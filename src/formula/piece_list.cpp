/*
 * Builds text as chains of pieces that sit in one vector and refer to each other by index, so
 * chains stay valid when the vector grows. Appending extends the tail piece, prepending makes a
 * new head, and joining two chains sets a single link.
 */
#include "formula/piece_list.h"

namespace skelvor::formula {

PieceList::Index PieceList::add(std::string_view text) {
    pieces_.push_back(Piece{std::string(text), none});
    return static_cast<Index>(pieces_.size() - 1);
}

void PieceList::append(Chain& chain, std::string_view text) {
    if (text.empty()) return;
    if (chain.empty()) {
        chain.head = chain.tail = add(text);
        return;
    }
    pieces_[chain.tail].text.append(text);
}

void PieceList::prepend(Chain& chain, std::string_view text) {
    if (text.empty()) return;
    Index piece = add(text);
    if (chain.empty()) {
        chain.head = chain.tail = piece;
        return;
    }
    pieces_[piece].next = chain.head;
    chain.head = piece;
}

void PieceList::wrap(Chain& chain, std::string_view before, std::string_view after) {
    prepend(chain, before);
    append(chain, after);
}

void PieceList::link(Chain& chain, Chain next) {
    if (next.empty()) return;
    if (chain.empty()) {
        chain = next;
        return;
    }
    pieces_[chain.tail].next = next.head;
    chain.tail = next.tail;
}

std::string PieceList::visible_start(Chain chain, std::size_t count) const {
    std::string start;
    for (Index i = chain.head; i != none && start.size() < count; i = pieces_[i].next) {
        for (char c : pieces_[i].text) {
            // Skips only until the first kept character: " {a{b" with a count of 3 gives "a{b".
            if (start.empty() && (c == ' ' || c == '{')) continue;
            start.push_back(c);
            if (start.size() == count) break;
        }
        if (i == chain.tail) break;
    }
    return start;
}

void PieceList::write(Chain chain, std::string& out) const {
    for (Index i = chain.head; i != none; i = pieces_[i].next) {
        out.append(pieces_[i].text);
        // Once linked into a longer chain, the tail has a successor; stopping here keeps a copy of
        // the shorter chain to its own pieces.
        if (i == chain.tail) break;
    }
}

}  // namespace skelvor::formula
