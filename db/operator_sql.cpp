/*
 * Writes a backend's numbered placeholders and gives the operator SQL of an open connection.
 */
#include "db/operator_sql.h"

#include "db/backend.h"
#include "db/connection.h"

namespace db {

std::string OperatorSql::Mark(size_t i) const { return mark_sign + std::to_string(i); }

std::string OperatorSql::Marks(size_t count, size_t first) const {
  std::string marks;
  // With the sign "$", Marks(3, 2) gives "$2, $3, $4".
  for (size_t i = 0; i < count; ++i) marks += (i ? ", " : "") + Mark(first + i);
  return marks;
}

const OperatorSql& OperatorSqlOf(Connection& connection) { return connection.backend().SqlForOperator(); }

}  // namespace db
