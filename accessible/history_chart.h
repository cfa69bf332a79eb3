// The value history as a line chart in inline SVG: each range a band
// between its low and high line, told apart by dash pattern, marker shape
// and a legend as well as by colour. The chart scales with its viewBox; the
// table after it carries the figures for anyone who cannot see it.
#pragma once

#include "accessible/value_history.h"

class TWebModule1;

namespace accessible {

// The chart of a history of two periods or more.
void AddHistoryChart(TWebModule1& page, const ValueHistoryShown& history);

}  // namespace accessible
