// korvan-db report: hits per client from the hit history, as text, CSV or
// an HTML page.
#include "db/connection.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/report.h"

#include <fstream>
#include <iostream>

namespace korvan_db {

namespace {

int RunReport(const Target& target, const Args& args) {
  ReportOptions options;
  options.to = TodayUtc();
  bool csv = false;
  std::string html, from;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--from") from = value();
    else if (arg == "--to") options.to = value();
    else if (arg == "--csv") csv = true;
    else if (arg == "--html") html = value();
    else if (arg == "--by") {
      const std::string& by = value();
      if (by == "day") options.by = Grouping::Day;
      else if (by == "week") options.by = Grouping::Week;
      else if (by == "month") options.by = Grouping::Month;
      else throw UsageError("--by takes day, week or month");
    } else throw UsageError("report has no argument " + arg);
  }
  if (!IsDate(options.to)) throw UsageError("--to takes a date, YYYY-MM-DD");
  options.from = from.empty() ? MonthStartBefore(options.to, 11) : from;
  if (!IsDate(options.from)) throw UsageError("--from takes a date, YYYY-MM-DD");
  if (csv && !html.empty()) throw UsageError("report writes CSV or HTML, not both");
  db::Connection connection;
  OpenConnection(target, connection);
  korvan_db::Report report = ReadReport(connection, options);
  CloseConnection(connection);
  if (!html.empty()) {
    std::ofstream out(html, std::ios::binary);
    out << ReportHtml(report);
    if (!out.flush()) throw std::runtime_error(html + ": cannot be written");
    std::cout << "wrote " << html << "\n";
    return 0;
  }
  std::cout << (csv ? ReportCsv(report) : ReportText(report));
  return 0;
}

}  // namespace

const Command kReportCommand = {
    "report",
    "  report [OPTIONS]           hits per client from the hit history, with totals;\n"
    "                             days far above a client's usual level marked\n"
    "      --from DATE, --to DATE the period, YYYY-MM-DD, UTC (default: the last\n"
    "                             12 months, this one included, to today)\n"
    "      --by day|week|month    the rows (default month)\n"
    "      --csv                  as CSV, for spreadsheets\n"
    "      --html FILE            one self-contained page with a chart per client\n",
    RunReport,
    nullptr,
};

}  // namespace korvan_db
