#include "tools/korvan_db/check/site_checker.h"

#include "db/connection.h"
#include "db/operator_sql.h"
#include "db/published_sections.h"
#include "db/query.h"
#include "tools/korvan_db/shown_text.h"

namespace korvan_db {

using Param = db::Param;

void SiteCheck::CheckCatalogue(db::Connection& connection, const db::OperatorSql& dialect, const std::set<std::string>& usable) {
  std::string year, month;
  try {
    db::Query query(connection);
    year = query.LookupSql("SELECT max(Year) FROM VehicleValue", {});
    if (year.empty()) {
      Problem("the catalogue has no values: korvan-db import a catalogue (docs/catalogue-csv.md)");
      return;
    }
    month = query.LookupSql("SELECT max(Month) FROM VehicleValue WHERE Year = " + dialect.Mark(1),
                            {Param::Integer(std::stoll(year))});
  } catch (const std::exception& e) {
    Problem(std::string("the catalogue's values cannot be read: ") + e.what());
    return;
  }
  Note("the catalogue's latest value period is " + year + "-" + (month.size() < 2 ? "0" : "") + month);
  for (const char* table : {"Vehicle", "Vehicle_PublicationSection", "PublicationSection"})
    if (!usable.count(table)) return;
  try {
    // The published vehicles without a value in the latest period.
    const std::string unvalued =
        "FROM Vehicle v WHERE EXISTS (SELECT 1 FROM Vehicle_PublicationSection s "
        "WHERE s.QQCode = v.QQCode AND s.PublicationSection_Code IN " KORVAN_PUBLISHED_SECTIONS ") "
        "AND NOT EXISTS (SELECT 1 FROM VehicleValue vv WHERE vv.QQCode = v.QQCode AND vv.Year = " +
        dialect.Mark(1) + " AND vv.Month = " + dialect.Mark(2) + ")";
    db::Query query(connection);
    query.SetSql("SELECT count(DISTINCT v.QQCode) AS Missing " + unvalued);
    query.AddInteger(std::stoll(year));
    query.AddInteger(std::stoll(month));
    query.Open();
    const long long missing = std::stoll(query.AsString("Missing"));
    if (missing == 0) return;
    query.SetSql("SELECT DISTINCT v.QQCode, v.Name " + unvalued + " ORDER BY v.QQCode LIMIT " +
                 std::to_string(kVehiclesNamed));
    query.AddInteger(std::stoll(year));
    query.AddInteger(std::stoll(month));
    query.Open();
    std::vector<std::string> named;
    for (; !query.Eof(); query.Next())
      named.push_back(ShownCut(query.AsString(size_t{0})) + " (" + ShownCut(query.AsString(size_t{1})) + ")");
    std::string list = JoinList(named);
    if (missing > static_cast<long long>(named.size()))
      list += " and " + std::to_string(missing - static_cast<long long>(named.size())) + " more";
    Note(std::to_string(missing) + " published vehicle(s) have no value in that period: their estimates show N/A: " +
         list);
  } catch (const std::exception& e) {
    Note(std::string("the published vehicles without a value could not be listed: ") + e.what());
  }
}

}  // namespace korvan_db
