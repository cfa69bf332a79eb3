// Small text rules shared by the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text-to-integer rule: leading blanks are skipped; then an optional sign
// and decimal digits, or a "$", "x", "X", "0x" or "0X" prefix and hexadecimal
// digits; nothing may follow and the value must fit 32 signed bits.
// Throws ConvertError("'<text>' is not a valid integer value") otherwise.
int32_t StrToInt(std::string_view text);

// Like StrToInt, but gives `fallback` for any text the rule refuses.
int32_t StrToIntDef(std::string_view text, int32_t fallback);

// Removes every leading and trailing character of code 32 or below.
std::string Trim(std::string_view text);

// Escapes & < > " ' for HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

// The escaped text in pieces, handed to `sink` one after another: the runs
// of characters that stand as they are, and the entities between them. A
// long list is escaped straight into the page this way, without a string
// for each value.
template <typename Sink>
void ForEachEscapedPiece(std::string_view text, Sink&& sink) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&#39;"; break;
      default: continue;
    }
    if (i > run) sink(text.substr(run, i - run));
    sink(std::string_view(entity));
    run = i + 1;
  }
  if (run < text.size()) sink(text.substr(run));
}

// Compares ASCII letters without regard to case.
bool SameText(std::string_view a, std::string_view b);

// The value of a hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// Whether `name` can stand as a file name inside a folder and name nothing
// else: it holds no "/", "\", NUL or other control character, and is not
// "." or "..". A client's name is the name of its files.
bool IsPlainFileName(std::string_view name);

// Upper-cases the letters a to z and leaves every other byte as it is.
std::string UpperCase(std::string_view text);
