#include "webmodule/catalogue_lookups.h"

#include "base/text.h"
#include "db/query.h"
#include "webmodule/TestF.h"

std::string LatestValueYear(db::Query& query) {
  query.Close();
  query.SetStatement(db::Statement::LatestValueYear);
  query.Open();
  std::string year = query.AsString("MaxYear");
  query.Close();
  return year;
}

std::string MileageKey(db::Query& query, const std::string& type_code, const std::string& reg_year,
                       const BandBounds& bounds) {
  if (bounds.lower == "0" || bounds.upper == "0") return kFallbackMileageKey;
  query.SetProcedure("KV_GetExactRange");
  query.AddText(type_code);
  query.AddText(reg_year);
  query.AddInteger(StrToInt(bounds.lower));
  query.AddInteger(StrToInt(bounds.upper));
  query.Open();
  std::string key = query.AsString("exact");
  query.Close();
  return key;
}
