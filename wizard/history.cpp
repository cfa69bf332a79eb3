#include "wizard/history.h"

#include "db/query.h"

namespace wizard {

std::vector<ValuePeriod> ValueHistory(db::Connection& connection, const Valuation& valuation, ShownRanges shown,
                                      int periods) {
  db::Query query(connection);
  query.SetProcedure("GetValueHistory");
  AddValuation(query, valuation);
  query.AddInteger(periods);
  query.Open();
  std::vector<ValuePeriod> history;
  for (; !query.Eof(); query.Next())
    history.push_back({query.AsInteger("Year"), query.AsInteger("Month"), EstimateOfRow(query, shown)});
  return history;
}

}  // namespace wizard
