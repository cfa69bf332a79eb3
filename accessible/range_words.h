// How the accessible pages write a range's amounts, the words the classic
// page uses: "R 8084 - R 8934".
#pragma once

#include "webmodule/page_text.h"
#include "wizard/amounts.h"
#include "wizard/estimate.h"

#include <string>

namespace accessible {

// The range's two amounts; "N/A" for a range without one. Throws
// ConvertError for an amount that is no decimal text.
inline std::string RangeAmounts(const wizard::Range& range, const std::string& separator) {
  if (!range.HasAmount()) return "N/A";
  return "R " + wizard::AmountText(range.min, separator) + " - R " + wizard::AmountText(range.max, separator);
}

// The range's words as a page writes them: each amount kept on one line,
// so that a narrow screen breaks a range between its amounts, never inside
// one ("R" alone at the end of a line).
inline PageText RangeAmountsHtml(const std::string& amounts) {
  const size_t dash = amounts.find(" - ");
  if (dash == std::string::npos) return PageText::Escaped(amounts);
  return "<span class=\"amount\">" + PageText::Escaped(amounts.substr(0, dash + 2)) + "</span> <span class=\"amount\">" +
         PageText::Escaped(amounts.substr(dash + 3)) + "</span>";
}

}  // namespace accessible
