// What each condition grade means, as the mileage and condition page shows
// it under the form, and the same texts for programs that show them
// elsewhere (the JSON API).
#pragma once

#include "webmodule/page_text.h"

#include <string>
#include <vector>

// The page's lines of the description table, from "<Table>" to "</table>".
// Built the first time they are asked for, not at every process's start.
const std::vector<PageText>& ConditionDescriptions();

// Each grade's heading and its points, in the page's order, as the page
// shows them (the text inside <b>...</b> and each <li>, trimmed).
struct ConditionDescription {
  std::string name;
  std::vector<std::string> points;
};
std::vector<ConditionDescription> ConditionDescriptionTexts();
