// korvan-db report: each client's hits by period as text, CSV and a page,
// the API's share, the unusual days, and the arguments it refuses.
#include "tests/tools/korvan_db_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace korvan_db_test {
namespace {

TEST_P(KorvanDbTest, ReportsAKnownHistoryByteForByte) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ASSERT_EQ(Tool({"client", "Bright \"Motors\", Ltd"}).exit_code, 0);
  // Acme: a steady 3 a day for a week, then 50 on one day; Bright: a few.
  std::string rows;
  for (int day = 2; day <= 8; ++day) rows += "(1, '2026-03-0" + std::to_string(day) + "', 3),";
  rows += "(1, '2026-03-09', 50), (1, '2026-04-30', 7), (1, '2026-05-01', 1000), (2, '2026-02-28', 9), "
          "(2, '2026-04-01', 4)";
  Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES " + rows);
  struct Case {
    std::vector<std::string> args;
    std::string csv;
  };
  const std::string head = "ID,Client,Period,Hits,Unusual days\r\n";
  const std::string bright = "2,\"Bright \"\"Motors\"\", Ltd\",";
  const std::string all = ",All clients,";  // the total of every client, last
  const Case cases[] = {
      {{"--from", "2026-03-01", "--to", "2026-04-30"},
       head + "1,Acme,2026-03,71,1\r\n1,Acme,2026-04,7,\r\n1,Acme,total,78,1\r\n" + bright + "2026-03,0,\r\n" + bright +
           "2026-04,4,\r\n" + bright + "total,4,\r\n" + all + "2026-03,71,\r\n" + all + "2026-04,11,\r\n" + all +
           "total,82,\r\n"},
      {{"--from", "2026-03-08", "--to", "2026-03-16", "--by", "week"},
       // 8 March 2026 is a Sunday: the end of ISO week 10.
       head + "1,Acme,2026-W10,3,\r\n1,Acme,2026-W11,50,1\r\n1,Acme,2026-W12,0,\r\n1,Acme,total,53,1\r\n" + bright +
           "2026-W10,0,\r\n" + bright + "2026-W11,0,\r\n" + bright + "2026-W12,0,\r\n" + bright + "total,0,\r\n" +
           all + "2026-W10,3,\r\n" + all + "2026-W11,50,\r\n" + all + "2026-W12,0,\r\n" + all + "total,53,\r\n"},
      {{"--from", "2026-03-08", "--to", "2026-03-10", "--by", "day"},
       head + "1,Acme,2026-03-08,3,\r\n1,Acme,2026-03-09,50,1\r\n1,Acme,2026-03-10,0,\r\n1,Acme,total,53,1\r\n" +
           bright + "2026-03-08,0,\r\n" + bright + "2026-03-09,0,\r\n" + bright + "2026-03-10,0,\r\n" + bright +
           "total,0,\r\n" + all + "2026-03-08,3,\r\n" + all + "2026-03-09,50,\r\n" + all + "2026-03-10,0,\r\n" + all +
           "total,53,\r\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> command = {"report", "--csv"};
    command.insert(command.end(), c.args.begin(), c.args.end());
    ToolResult result = Tool(command);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, c.csv) << c.args[1];
  }
  // The text: the total of every client in a section of its own, last.
  ToolResult text_report = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30"});
  ASSERT_EQ(text_report.exit_code, 0) << text_report.err;
  const std::string all_text = "\nAll clients\n  2026-03             71\n  2026-04             11\n  total               82  API 0 %\n";
  EXPECT_EQ(text_report.out.substr(text_report.out.size() - std::min(text_report.out.size(), all_text.size())), all_text)
      << text_report.out;
  // The page: a chart for each client and one of them all, the unusual
  // period marked.
  const std::string page = (dir_ / "report.html").string();
  ToolResult html = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30", "--html", page});
  ASSERT_EQ(html.exit_code, 0) << html.err;
  const std::string text = ReadFileBytes(page);
  EXPECT_EQ(Split(text, '\n').size() > 10, true);
  size_t charts = 0;
  for (size_t at = 0; (at = text.find("<svg ", at)) != std::string::npos; ++at) ++charts;
  EXPECT_EQ(charts, 3u);
  EXPECT_NE(text.find("<h2>All clients: 82 hits, <span class=\"api-share\">API 0 %</span></h2>"), std::string::npos);
  EXPECT_NE(text.find("<rect class=\"bar unusual\""), std::string::npos);
  EXPECT_NE(text.find("Bright &quot;Motors&quot;, Ltd"), std::string::npos);
  for (const char* load : {"src=", "href=", "<link", "<script", "url("})
    EXPECT_EQ(text.find(load), std::string::npos) << "the page loads nothing: " << load;
}

// The API's share of each client's hits, from the history's rows of the
// API: rounded to whole percents, yet never shown as none or all while
// both the pages and the API had some.
TEST_P(KorvanDbTest, ReportsTheApisShareOfEachClientsHits) {
  struct Case {
    const char* client;
    long long hits, api;
    std::string share;  // what follows the client's total in the text ("" for nothing)
  };
  const Case cases[] = {
      {"TwoOfThree", 3, 2, "  API 67 %"}, {"OneInAThousand", 1000, 1, "  API <1 %"},
      {"AllButOne", 1000, 999, "  API >99 %"}, {"PagesOnly", 4, 0, "  API 0 %"},
      {"ApiOnly", 5, 5, "  API 100 %"}, {"NoHits", 0, 0, ""},
  };
  std::string days, api_days;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ASSERT_EQ(Tool({"client", cases[i].client}).exit_code, 0);
    const std::string id = std::to_string(i + 1);
    // Split over two days and two months, to add up across periods.
    if (cases[i].hits)
      days += "(" + id + ", '2026-03-31', 1), (" + id + ", '2026-04-01', " + std::to_string(cases[i].hits - 1) + "),";
    if (cases[i].api) api_days += "(" + id + ", '2026-04-01', " + std::to_string(cases[i].api) + "),";
  }
  days.pop_back();
  api_days.pop_back();
  Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES " + days);
  Value("INSERT INTO kv_ApiHitDay (ClientID, Day, Hits) VALUES " + api_days);
  // A row of the API outside the period does not count.
  Value("INSERT INTO kv_ApiHitDay (ClientID, Day, Hits) VALUES (1, '2026-05-01', 7)");

  ToolResult text = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (const Case& c : cases) {
    char total[64];
    std::snprintf(total, sizeof total, "  %-10s  %10lld", "total", c.hits);
    const size_t section = text.out.find(std::string("  ") + c.client + "\n");
    ASSERT_NE(section, std::string::npos) << c.client;
    const size_t line = text.out.find(total, section);
    EXPECT_EQ(text.out.substr(line, text.out.find('\n', line) - line), total + c.share) << c.client;
  }
  // All clients: 1007 of 2012.
  const size_t all = text.out.find("\nAll clients\n");
  ASSERT_NE(all, std::string::npos);
  EXPECT_NE(text.out.find("      2012  API 50 %\n", all), std::string::npos) << text.out.substr(all);

  const std::string page = (dir_ / "report.html").string();
  ToolResult html = Tool({"report", "--from", "2026-03-01", "--to", "2026-04-30", "--html", page});
  ASSERT_EQ(html.exit_code, 0) << html.err;
  const std::string out = ReadFileBytes(page);
  EXPECT_NE(out.find("<h2>1 TwoOfThree: 3 hits, <span class=\"api-share\">API 67 %</span></h2>"), std::string::npos);
  EXPECT_NE(out.find("<h2>2 OneInAThousand: 1000 hits, <span class=\"api-share\">API &lt;1 %</span></h2>"),
            std::string::npos);
  EXPECT_NE(out.find("<h2>6 NoHits: 0 hits</h2>"), std::string::npos);
  // TwoOfThree's months: the API's hits in April alone.
  EXPECT_NE(out.find("<tr><td>2026-03</td><td>1</td><td>0</td></tr>\n<tr><td>2026-04</td><td>2</td><td>2</td></tr>\n"
                     "<tr><th>Total</th><th>3</th><th>2</th></tr>"),
            std::string::npos)
      << out;
}

// A client's usual day counts from its first hit: a client that began in
// the period is not weighed against the days before it existed, and one
// that had hits before the period is weighed against all of it.
TEST_P(KorvanDbTest, AUsualDayCountsFromTheClientsFirstHit) {
  struct Case {
    std::string client, rows;
    std::vector<std::string> marks;  // its lines of unusual days
  };
  auto days = [](int client, int from, int to, int hits) {
    std::string rows;
    for (int day = from; day <= to; ++day)
      rows += "(" + std::to_string(client) + ", '2026-03-" + (day < 10 ? "0" : "") + std::to_string(day) + "', " +
              std::to_string(hits) + "),";
    return rows;
  };
  const std::vector<Case> cases = {
      {"Newcomer", "(1, '2026-03-20', 60)," + days(1, 21, 31, 20), {}},
      {"Launch", "(2, '2026-03-25', 30)," + days(2, 26, 31, 2),
       {"  ! 2026-03-25: 30 hits, against a usual day of 2"}},
      {"Veteran", "(3, '2026-01-05', 1), (3, '2026-03-31', 25),",
       {"  ! 2026-03-31: 25 hits, against a usual day of 0"}},
      {"Later", "(4, '2026-04-02', 500),", {}},
  };
  std::string rows;
  for (const Case& c : cases) {
    ASSERT_EQ(Tool({"client", c.client}).exit_code, 0);
    rows += c.rows;
  }
  rows.pop_back();
  Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES " + rows);
  ToolResult report = Tool({"report", "--from", "2026-03-01", "--to", "2026-03-31"});
  ASSERT_EQ(report.exit_code, 0) << report.err;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].client);
    const std::string heading = "\n" + std::to_string(i + 1) + "  " + cases[i].client + "\n";
    const size_t start = report.out.find(heading);
    ASSERT_NE(start, std::string::npos) << report.out;
    std::vector<std::string> marks;
    for (const std::string& line : Split(report.out.substr(start + 1, report.out.find("\n\n", start + 1) - start - 1), '\n'))
      if (line.rfind("  ! 2026", 0) == 0) marks.push_back(line);
    EXPECT_EQ(marks, cases[i].marks) << report.out;
  }
}

TEST_P(KorvanDbTest, ReportRefusesBadArguments) {
  const std::vector<std::vector<std::string>> bad = {
      {"--from", "2026-02-30"}, {"--to", "yesterday"}, {"--by", "year"}, {"--from"},
      {"--csv", "--html", "x.html"}, {"--bogus"}, {"--from", "2026-05-01", "--to", "2026-04-01"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> command = {"report"};
    command.insert(command.end(), args.begin(), args.end());
    ToolResult result = Tool(command);
    EXPECT_NE(result.exit_code, 0) << args[0];
    EXPECT_NE(result.err, "") << args[0];
    EXPECT_EQ(result.out, "") << args[0];
  }
}

}  // namespace
}  // namespace korvan_db_test
