// Compiled once for each build of korvan; KORVAN_SECOND_BUILD picks the
// build's output of the classic pages. korvan-api, which writes no page,
// is built without it.
#include "webmodule/TestF.h"

#if KORVAN_SECOND_BUILD
const PageText kMakeSummaryEnd = "</td><TD ALIGN=\"RIGHT\"></tr></table><br><br><br>";
#else
const PageText kMakeSummaryEnd = "</td></tr></table><br><br><br>";
#endif
