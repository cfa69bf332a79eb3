// What each condition grade means, as the mileage and condition page shows
// it under the form.
#pragma once

#include "webmodule/page_text.h"

#include <vector>

// The page's lines of the description table, from "<Table>" to "</table>":
// one column per grade, its name as the heading and its points as a list.
// Built the first time they are asked for, not at every process's start.
const std::vector<PageText>& ConditionDescriptions();
