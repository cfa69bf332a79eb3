// How the accessible pages write a range's amounts, the words the classic
// page uses: "R 8084 - R 8934".
#pragma once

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

}  // namespace accessible
