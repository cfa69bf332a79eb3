// Page text: HTML built only from the program's fixed texts and escaped
// values. AddContent takes nothing else, so a page line that joins a raw
// request or database value to its markup does not compile:
//
//   AddContent("<td>" + PageText::Escaped(MakeName) + "</td>");   // fine
//   AddContent("<td>" + MakeName + "</td>");                        // error
//
// A fixed text is a character array, as a string literal is; a pointer or
// a std::string never becomes page text by itself.
#pragma once

#include "base/text.h"

#include <cstddef>
#include <string>
#include <string_view>

class PageText {
 public:
  PageText() = default;

  // A fixed text of the program, written as it stands.
  template <size_t N>
  PageText(const char (&fixed)[N]) : html_(fixed, N - 1) {}  // NOLINT: implicit by design

  // Any other text: & < > " ' become entities.
  static PageText Escaped(std::string_view value) { return PageText(HtmlEscape(value)); }

  PageText& operator+=(const PageText& more) {
    html_ += more.html_;
    return *this;
  }
  friend PageText operator+(PageText left, const PageText& right) { return left += right; }

  const std::string& Html() const { return html_; }
  bool Empty() const { return html_.empty(); }

 private:
  explicit PageText(std::string html) : html_(std::move(html)) {}
  std::string html_;
};
