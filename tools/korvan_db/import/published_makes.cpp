#include "tools/korvan_db/import/published_makes.h"

#include "base/text.h"
#include "db/operator_sql.h"
#include "db/query.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace korvan_db {

namespace {

using Pair = std::pair<std::string, std::string>;

// Pairs bound to one statement: two values each, within either backend's
// limit of parameters.
constexpr size_t kPairsPerStatement = 400;

bool Answers1(db::Query& query, const char* sql) { return query.LookupSql(sql, {}) == "1"; }

void Exec(db::Query& query, const std::string& sql) {
  query.SetSql(sql);
  query.ExecSQL();
}

// The pairs of the vehicles of `makes`, added to `pairs`: a make added to
// the catalogue may be named by vehicles already there.
void AddPairsOfMakes(db::Query& query, const db::OperatorSql& dialect, const std::set<std::string>& makes,
                     std::set<Pair>& pairs) {
  std::vector<std::string> codes(makes.begin(), makes.end());
  for (size_t from = 0; from < codes.size(); from += kPairsPerStatement) {
    size_t count = std::min(kPairsPerStatement, codes.size() - from);
    query.SetSql("SELECT DISTINCT Type_Code, Make_Code FROM Vehicle WHERE Make_Code IN (" +
                 dialect.Marks(count) + ")");
    for (size_t i = 0; i < count; ++i) query.AddText(codes[from + i]);
    query.Open();
    for (query.First(); !query.Eof(); query.Next())
      pairs.emplace(query.AsString(size_t{0}), query.AsString(size_t{1}));
    query.Close();
  }
}

void RefreshPairs(db::Query& query, const db::OperatorSql& dialect, const std::set<Pair>& pairs) {
  std::vector<Pair> all(pairs.begin(), pairs.end());
  for (size_t from = 0; from < all.size(); from += kPairsPerStatement) {
    size_t count = std::min(kPairsPerStatement, all.size() - from);
    query.SetSql(dialect.published_refresh(count));
    for (size_t i = 0; i < count; ++i) {
      query.AddText(all[from + i].first);
      query.AddText(all[from + i].second);
    }
    query.ExecSQL();
  }
}

}  // namespace

const char* const kTriggerNames = "make\\_published\\_%";

bool FeedsPublished(const std::string& table) {
  for (const char* feeding : {"make", "Vehicle", "Vehicle_PublicationSection", "PublicationSection"})
    if (SameText(table, feeding)) return true;
  return false;
}

void SetPublishedUpkeepAside(db::Query& query, const db::OperatorSql& dialect) {
  if (!dialect.published_aside || !Answers1(query, dialect.published_exists)) return;
  if (!Answers1(query, dialect.published_aside_known)) {
    std::cerr << "korvan-db: this database's triggers of make_published are an earlier schema's and follow "
                 "every statement of the import, which is slow for large files; korvan-db upgrade brings them "
                 "up to date\n";
    return;
  }
  Exec(query, dialect.published_aside);
}

void RefreshPublished(db::Query& query, const db::OperatorSql& dialect, const PublishedTouch& touched) {
  if (!touched.everything && touched.pairs.empty() && touched.makes.empty()) return;
  if (!Answers1(query, dialect.published_exists)) return;
  if (touched.everything) {
    for (const std::string& sql : dialect.published_rebuild()) Exec(query, sql);
    return;
  }
  std::set<Pair> pairs = touched.pairs;
  AddPairsOfMakes(query, dialect, touched.makes, pairs);
  RefreshPairs(query, dialect, pairs);
}

}  // namespace korvan_db
