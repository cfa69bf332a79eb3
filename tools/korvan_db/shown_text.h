// Texts that korvan-db writes for a person to read (a terminal, a
// spreadsheet) but did not write itself: client names above all, which
// reach the database by other roads than korvan-db client, and command
// lines. Every output of the tool writes such a text through these, so
// that no text can move the cursor, ring, clear the screen, break a
// column or run as a spreadsheet's formula.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvan_db {

// The characters a client's name takes at most where it stands in a
// column or a heading; a longer one is cut.
inline constexpr size_t kShownNameColumns = 60;

// The text with every control character (U+0000 to U+001F, U+007F and
// U+0080 to U+009F) and every byte that is not UTF-8 written as \xHH, one
// per byte; all else as it is. A backslash stays as it is, so that a text
// shown twice reads as shown once.
std::string Shown(std::string_view text);

// As Shown, cut to at most `columns` characters, the last of them "…"
// when the text was cut. An escape is never cut in two.
std::string ShownCut(std::string_view text, size_t columns = kShownNameColumns);

// The characters of a shown text: the columns it takes in a terminal
// (scripts whose characters are two columns wide aside).
size_t Columns(std::string_view shown);

// A shown text followed by blanks up to `columns` characters.
std::string PaddedTo(std::string_view shown, size_t columns);

// A CSV field of a text the tool did not write, shown as Shown does. One
// that begins as a spreadsheet's formula does (=, +, - or @) is made text
// by a leading apostrophe, and quoted; any other is quoted only when it
// holds a comma or a double quote.
std::string CsvTextField(std::string_view text);

}  // namespace korvan_db
