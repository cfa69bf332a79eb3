// Lookups that the pages and korvan-api make alike, each on a query it is
// given: the pages lend their module's ADOQuery1, the API a query of its
// own on its connection.
#pragma once

#include "webmodule/wizard_rules.h"

#include <string>

namespace db {
class Query;
}

// The latest value year: the greatest Year of the value table, as text.
std::string LatestValueYear(db::Query& query);

// The mileage key for a band's bounds: the database's key for them
// (KV_GetExactRange), or the build's fallback key when either bound is
// "0" (a band that starts at zero, or none). Throws ConvertError for a
// bound that is not an integer, and what the query throws.
std::string MileageKey(db::Query& query, const std::string& type_code, const std::string& reg_year,
                       const BandBounds& bounds);
