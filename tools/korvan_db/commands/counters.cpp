// korvan-db counters: every client's hit counter, as a table.
#include "db/connection.h"
#include "tools/korvan_db/clients.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/shown_text.h"

#include <algorithm>
#include <cstdio>

namespace korvan_db {

namespace {

// The counters as a table: the names as shown, cut when long, in a column
// as wide as the widest of them.
void PrintCounters(const std::vector<ClientCounter>& counters) {
  std::vector<std::string> names;
  size_t width = 4;
  for (const ClientCounter& c : counters) {
    names.push_back(ShownCut(c.name));
    width = std::max(width, Columns(names.back()));
  }
  std::printf("%6s  %s  %s\n", "ID", PaddedTo("Name", width).c_str(), "Hits");
  for (size_t i = 0; i < counters.size(); ++i)
    std::printf("%6d  %s  %s\n", counters[i].id, PaddedTo(names[i], width).c_str(), Shown(counters[i].hits).c_str());
}

int Counters(const Target& target, const Args& args) {
  if (!args.empty()) throw UsageError("counters takes no arguments");
  db::Connection connection;
  OpenConnection(target, connection);
  std::vector<ClientCounter> counters = ReadCounters(connection);
  CloseConnection(connection);
  PrintCounters(counters);
  return 0;
}

}  // namespace

const Command kCountersCommand = {
    "counters",
    "counters",
    "print every client's hit counter",
    {},
    Counters,
    nullptr,
};

}  // namespace korvan_db
