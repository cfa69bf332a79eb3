// Compiled once for each build of both programs; KORVAN_SECOND_BUILD picks
// the build's output of the core. The classic pages' output is korvan's
// alone (app/page_build_outputs.cpp).
#include "wizard/mileage.h"

#if KORVAN_SECOND_BUILD
const char* const kFallbackMileageKey = "1";
#else
const char* const kFallbackMileageKey = "-1";
#endif
