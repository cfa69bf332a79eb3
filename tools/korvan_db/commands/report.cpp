// korvan-db report: hits per client from the hit history, as text, CSV or
// an HTML page.
#include "db/connection.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/report/report.h"

#include <fstream>
#include <iostream>

namespace korvan_db {

namespace {

struct ReportArgs {
  ReportOptions options;
  std::string from;  // empty: 12 months back from --to
  bool csv = false;
  std::string html;  // the page's file, or empty
};

Grouping GroupingOf(const std::string& by) {
  if (by == "day") return Grouping::Day;
  if (by == "week") return Grouping::Week;
  if (by == "month") return Grouping::Month;
  throw UsageError("--by takes day, week or month");
}

using O = OptionsOf<ReportArgs>;

// report takes no operand: an argument that is none of its options is
// "no argument" of it.
const ArgumentsOf<ReportArgs> kArguments = {
    "report",
    {
        O::Value("from", "DATE", "", [](ReportArgs& a, const std::string& from) { a.from = from; }),
        O::Value("to", "DATE",
                 "the period, YYYY-MM-DD, UTC (default: the last\n"
                 "12 months, this one included, to today)",
                 [](ReportArgs& a, const std::string& to) { a.options.to = to; }),
        O::Value("by", "day|week|month", "the rows (default month)",
                 [](ReportArgs& a, const std::string& by) { a.options.by = GroupingOf(by); }),
        O::Flag("csv", "as CSV, for spreadsheets", [](ReportArgs& a, bool) { a.csv = true; }),
        O::Value("html", "FILE", "one self-contained page with a chart per client",
                 [](ReportArgs& a, const std::string& file) { a.html = file; }),
    },
    nullptr,
    "has no argument",
};

// The arguments read and held to their rules; the period's start
// settled.
ReportArgs ParsedArgs(const Args& args) {
  ReportArgs parsed;
  parsed.options.to = TodayUtc();
  ReadArguments(kArguments, args, parsed);
  ReportOptions& options = parsed.options;
  if (!IsDate(options.to)) throw UsageError("--to takes a date, YYYY-MM-DD");
  options.from = parsed.from.empty() ? MonthStartBefore(options.to, 11) : parsed.from;
  if (!IsDate(options.from)) throw UsageError("--from takes a date, YYYY-MM-DD");
  if (parsed.csv && !parsed.html.empty()) throw UsageError("report writes CSV or HTML, not both");
  return parsed;
}

int RunReport(const Target& target, const Args& args) {
  const ReportArgs parsed = ParsedArgs(args);
  db::Connection connection;
  OpenConnection(target, connection);
  const Report report = ReadReport(connection, parsed.options);
  CloseConnection(connection);
  if (!parsed.html.empty()) {
    std::ofstream out(parsed.html, std::ios::binary);
    out << ReportHtml(report);
    if (!out.flush()) throw std::runtime_error(parsed.html + ": cannot be written");
    std::cout << "wrote " << parsed.html << "\n";
    return 0;
  }
  std::cout << (parsed.csv ? ReportCsv(report) : ReportText(report));
  return 0;
}

}  // namespace

const Command kReportCommand = {
    "report",
    "report [OPTIONS]",
    "hits per client from the hit history, with totals;\n"
    "days far above a client's usual level marked",
    SyntaxOf(kArguments),
    RunReport,
    nullptr,
};

}  // namespace korvan_db
