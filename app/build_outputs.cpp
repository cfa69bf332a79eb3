// Compiled once for each build; KORVAN_SECOND_BUILD picks the build's two
// outputs.
#include "webmodule/TestF.h"
#include "wizard/mileage.h"

#if KORVAN_SECOND_BUILD
const PageText kMakeSummaryEnd = "</td><TD ALIGN=\"RIGHT\"></tr></table><br><br><br>";
const char* const kFallbackMileageKey = "1";
#else
const PageText kMakeSummaryEnd = "</td></tr></table><br><br><br>";
const char* const kFallbackMileageKey = "-1";
#endif
