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

// A lead with its readable columns, made at `created` (UTC); its sealed
// part a stand-in, which the report never reads.
std::string LeadRow(const std::string& ref, int client, const std::string& created) {
  return "('" + ref + "', 'token-" + ref + "', " + std::to_string(client) + ", '" + created +
         "', 'V1', 'T1', '2020', 'I agree.', 'en', '" + created + "', 1, 'sealed')";
}

// The leads of each client and of all, per 100 estimates of the same
// period, and the refusals at the cap, beside the totals; a period counts
// the leads of its first second to its last, and one without leads or
// refusals reads as a report of a site that takes none.
TEST_P(KorvanDbTest, ReportsEachClientsLeadsPer100EstimatesAndRefusals) {
  for (const char* name : {"Acme", "Bright", "Quiet"}) ASSERT_EQ(Tool({"client", name}).exit_code, 0);
  // Acme 100 hits in March and 100 in April, Quiet 50 in March, Bright none;
  // no day high enough to be marked.
  std::string hits;
  for (int day = 10; day <= 19; ++day)
    hits += "(1, '2026-03-" + std::to_string(day) + "', 10), (1, '2026-04-" + std::to_string(day) + "', 10),";
  hits += "(3, '2026-03-10', 10), (3, '2026-03-11', 10), (3, '2026-03-12', 10), (3, '2026-03-13', 10), "
          "(3, '2026-03-14', 10)";
  ASSERT_EQ(Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES " + hits), "");
  ASSERT_EQ(Value("INSERT INTO kv_Lead (Ref, Token, ClientID, Created, VehicleCode, TypeCode, RegYear, ConsentText, "
                  "ConsentLang, ConsentTime, KeyID, Sealed) VALUES " +
                  LeadRow("A0", 1, "2026-02-28 23:59:59") + ", " + LeadRow("A1", 1, "2026-03-01 00:00:00") + ", " +
                  LeadRow("A2", 1, "2026-03-31 23:59:59") + ", " + LeadRow("A3", 1, "2026-04-01 00:00:00") + ", " +
                  LeadRow("B1", 2, "2026-03-20 10:00:00") + ", " + LeadRow("B2", 2, "2026-03-20 11:00:00")),
            "");
  ASSERT_EQ(Value("INSERT INTO kv_LeadRefusalDay (ClientID, Day, Refused) VALUES (1, '2026-03-31', 2), "
                  "(1, '2026-04-01', 5), (2, '2026-05-01', 9)"),
            "");
  struct Case {
    std::vector<std::string> args;
    std::string csv;
    std::vector<std::string> leads_lines;  // Acme's, Bright's, Quiet's and all clients' ("" for none)
    std::vector<std::string> headings;     // Acme's, Bright's and Quiet's of the page
  };
  const std::string quiet_h2 = "<h2>3 Quiet: 50 hits, <span class=\"api-share\">API 0 %</span></h2>";
  const std::string head = "ID,Client,Period,Hits,Unusual days,Leads,Leads per 100 estimates,Refused at the cap\r\n";
  const Case cases[] = {
      {{"--from", "2026-03-01", "--to", "2026-03-31"},
       head + "1,Acme,2026-03,100,\r\n1,Acme,total,100,,2,2.0,2\r\n2,Bright,2026-03,0,\r\n2,Bright,total,0,,2,,\r\n"
              "3,Quiet,2026-03,50,\r\n3,Quiet,total,50,\r\n,All clients,2026-03,150,\r\n"
              ",All clients,total,150,,4,2.7,2\r\n",
       {"  leads 2 (2.0 per 100 estimates), 2 refused at the cap", "  leads 2", "",
        "  leads 4 (2.7 per 100 estimates), 2 refused at the cap"},
       {"<h2>1 Acme: 100 hits, <span class=\"api-share\">API 0 %</span>, <span class=\"leads\">leads 2 (2.0 per 100 "
        "estimates), 2 refused at the cap</span></h2>",
        "<h2>2 Bright: 0 hits, <span class=\"leads\">leads 2</span></h2>", quiet_h2}},
      {{"--from", "2026-03-01", "--to", "2026-04-30"},
       head + "1,Acme,2026-03,100,\r\n1,Acme,2026-04,100,\r\n1,Acme,total,200,,3,1.5,7\r\n2,Bright,2026-03,0,\r\n"
              "2,Bright,2026-04,0,\r\n2,Bright,total,0,,2,,\r\n3,Quiet,2026-03,50,\r\n3,Quiet,2026-04,0,\r\n"
              "3,Quiet,total,50,\r\n,All clients,2026-03,150,\r\n,All clients,2026-04,100,\r\n"
              ",All clients,total,250,,5,2.0,7\r\n",
       {"  leads 3 (1.5 per 100 estimates), 7 refused at the cap", "  leads 2", "",
        "  leads 5 (2.0 per 100 estimates), 7 refused at the cap"},
       {"<h2>1 Acme: 200 hits, <span class=\"api-share\">API 0 %</span>, <span class=\"leads\">leads 3 (1.5 per 100 "
        "estimates), 7 refused at the cap</span></h2>",
        "<h2>2 Bright: 0 hits, <span class=\"leads\">leads 2</span></h2>", quiet_h2}},
      // April alone: Acme's lead of its first second; Bright's refusals in May.
      {{"--from", "2026-04-01", "--to", "2026-04-30", "--by", "week"},
       "", {"  leads 1 (1.0 per 100 estimates), 5 refused at the cap", "", "", "  leads 1 (1.0 per 100 estimates), 5 refused at the cap"},
       {"<h2>1 Acme: 100 hits, <span class=\"api-share\">API 0 %</span>, <span class=\"leads\">leads 1 (1.0 per 100 "
        "estimates), 5 refused at the cap</span></h2>",
        "<h2>2 Bright: 0 hits</h2>", "<h2>3 Quiet: 0 hits</h2>"}},
      // May: refusals alone, without estimates.
      {{"--from", "2026-05-01", "--to", "2026-05-31"},
       head + "1,Acme,2026-05,0,\r\n1,Acme,total,0,\r\n2,Bright,2026-05,0,\r\n2,Bright,total,0,,0,,9\r\n"
              "3,Quiet,2026-05,0,\r\n3,Quiet,total,0,\r\n,All clients,2026-05,0,\r\n,All clients,total,0,,0,,9\r\n",
       {"", "  leads 0, 9 refused at the cap", "", "  leads 0, 9 refused at the cap"},
       {"<h2>1 Acme: 0 hits</h2>", "<h2>2 Bright: 0 hits, <span class=\"leads\">leads 0, 9 refused at the cap</span></h2>",
        "<h2>3 Quiet: 0 hits</h2>"}},
      // June: neither leads nor refusals, the report of a site without leads.
      {{"--from", "2026-06-01", "--to", "2026-06-30"},
       "ID,Client,Period,Hits,Unusual days\r\n1,Acme,2026-06,0,\r\n1,Acme,total,0,\r\n2,Bright,2026-06,0,\r\n"
       "2,Bright,total,0,\r\n3,Quiet,2026-06,0,\r\n3,Quiet,total,0,\r\n,All clients,2026-06,0,\r\n"
       ",All clients,total,0,\r\n",
       {"", "", "", ""}, {"<h2>1 Acme: 0 hits</h2>", "<h2>2 Bright: 0 hits</h2>", "<h2>3 Quiet: 0 hits</h2>"}},
  };
  const std::vector<std::string> headings = {"\n1  Acme\n", "\n2  Bright\n", "\n3  Quiet\n", "\nAll clients\n"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " to " + c.args[3]);
    std::vector<std::string> command = {"report"};
    command.insert(command.end(), c.args.begin(), c.args.end());
    if (!c.csv.empty()) {
      std::vector<std::string> csv_command = command;
      csv_command.push_back("--csv");
      ToolResult csv = Tool(csv_command);
      ASSERT_EQ(csv.exit_code, 0) << csv.err;
      EXPECT_EQ(csv.out, c.csv);
    }
    ToolResult text = Tool(command);
    ASSERT_EQ(text.exit_code, 0) << text.err;
    for (size_t i = 0; i < headings.size(); ++i) {
      const size_t start = text.out.find(headings[i]);
      ASSERT_NE(start, std::string::npos) << text.out;
      const size_t end = text.out.find("\n\n", start + 1);
      std::string found, previous;
      for (const std::string& line : Split(text.out.substr(start + 1, end == std::string::npos ? end : end - start - 1), '\n')) {
        if (line.rfind("  leads", 0) == 0) {
          found += line;
          EXPECT_EQ(previous.rfind("  total ", 0), 0u) << "the leads' line follows the total's: " << text.out;
        }
        previous = line;
      }
      EXPECT_EQ(found, c.leads_lines[i]) << text.out;
    }
    const std::string page = (dir_ / "leads.html").string();
    command.insert(command.end(), {"--html", page});
    ToolResult html = Tool(command);
    ASSERT_EQ(html.exit_code, 0) << html.err;
    const std::string out = ReadFileBytes(page);
    for (const std::string& heading : c.headings) EXPECT_NE(out.find(heading), std::string::npos) << heading << "\n" << out;
  }
}

// A database made before the lead tables: the report reads as it does
// where they are and hold nothing.
TEST_P(KorvanDbTest, ReportsWithoutLeadTablesAsWithoutLeads) {
  ASSERT_EQ(Tool({"client", "Acme"}).exit_code, 0);
  ASSERT_EQ(Value("INSERT INTO kv_HitDay (ClientID, Day, Hits) VALUES (1, '2026-03-02', 30), (1, '2026-04-02', 4)"), "");
  const std::string page = (dir_ / "report.html").string();
  const std::vector<std::vector<std::string>> commands = {
      {"report", "--from", "2026-03-01", "--to", "2026-04-30"},
      {"report", "--from", "2026-03-01", "--to", "2026-04-30", "--csv"},
      {"report", "--from", "2026-03-01", "--to", "2026-04-30", "--html", page},
  };
  std::vector<std::string> with_tables;
  for (const auto& command : commands) {
    ToolResult result = Tool(command);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    with_tables.push_back(result.out + (command.back() == page ? ReadFileBytes(page) : ""));
  }
  Value("DROP TABLE kv_Lead; DROP TABLE kv_LeadRefusalDay;");
  for (size_t i = 0; i < commands.size(); ++i) {
    ToolResult result = Tool(commands[i]);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out + (commands[i].back() == page ? ReadFileBytes(page) : ""), with_tables[i])
        << commands[i].back();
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
