// korvan-db check against site folders broken one way each, and a good one:
// each break gives its finding and a failing exit status; the good site
// gives none and 0. The check runs as the tests' program user would serve
// the site (nobody under root).
#include "tests/cgi/wizard_fixture.h"
#include "tests/support/test_cluster.h"

#include <gtest/gtest.h>

#include <functional>
#include <pwd.h>
#include <sys/stat.h>

namespace korvan_test {
namespace {

struct CheckCase {
  std::string name;
  std::function<void(const Site&)> break_site;  // on a good site
  std::string finding;                          // a line of the output must hold it
};
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

std::string ProgramUserName() {
  struct passwd* entry = getpwuid(Site::ProgramUser());
  return entry ? entry->pw_name : "nobody";
}

// A site as docs/deploy.md makes it: a client with every flag and its
// files, the database handed to the web server's user.
void MakeGoodSite(const Site& site) {
  site.Sql(ClientRow(1, "Acme", "Acme Motors", true, true, true, true, true, true) + WizardCatalogue());
  site.WriteFile("css/Acme.css", "body { color: black; }\n");
  site.WriteFile("images/Acme.jpg", "JPEG");
  site.WriteFile("images/qqlogo.jpg", "JPEG");
  site.WriteFile("Disclaimer/Acme.txt", "Estimates only.\n");
  site.GiveDatabaseToProgramUser();
}

ToolRun RunCheck(const Site& site) {
  return RunKorvanDbCommand("check " + ShellQuoted(site.dir()) + " --user " + ProgramUserName());
}

void Chmod(const Site& site, const std::string& relative, mode_t mode) {
  ASSERT_EQ(chmod((site.dir() + "/" + relative).c_str(), mode), 0) << relative;
}

std::vector<CheckCase> Cases() {
  return {
      {"data link file missing", [](const Site& s) { s.RemoveFile("Dev2.udl"); }, "Dev2.udl is missing"},
      {"data link file unreadable", [](const Site& s) { Chmod(s, "Dev2.udl", 0); }, "Dev2.udl cannot be read by"},
      {"unknown provider", [](const Site& s) { s.WriteFile("Dev2.udl", "[oledb]\r\nProvider=Oracle;Data Source=x\r\n"); },
       "names the provider 'Oracle'"},
      {"database missing", [](const Site& s) { s.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=gone.db\r\n"); },
       "gone.db is missing"},
      {"database not a SQLite file",
       [](const Site& s) {
         s.WriteFile("notes.db", std::string(8192, 'x'));
         s.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=notes.db\r\n");
         s.GiveToProgramUser("notes.db");
       },
       "the database does not open"},
      {"database read-only", [](const Site& s) { Chmod(s, "korvan.db", 0444); }, "korvan.db cannot be written by"},
      {"folder read-only", [](const Site& s) { Chmod(s, "", 0555); }, "the database's folder"},
      {"WAL file left read-only",
       [](const Site& s) {
         s.WriteFile("korvan.db-wal", "");
         Chmod(s, "korvan.db-wal", 0444);
       },
       "korvan.db-wal cannot be written by"},
      {"table missing", [](const Site& s) { s.Sql("DROP TABLE MileageBand;"); }, "the table MileageBand is missing"},
      {"column missing", [](const Site& s) { s.Sql("ALTER TABLE kv_Client DROP COLUMN Title;"); },
       "the table kv_Client lacks one of its columns"},
      {"procedure missing", [](const Site& s) { s.Sql("DELETE FROM kv_procedure WHERE name = 'KV_GetMileage';"); },
       "the procedure KV_GetMileage is missing"},
      {"style sheet missing", [](const Site& s) { s.RemoveFile("css/Acme.css"); }, "StyleSheet is set but"},
      {"logo missing", [](const Site& s) { s.RemoveFile("images/Acme.jpg"); }, "Logo is set but"},
      {"disclaimer missing", [](const Site& s) { s.RemoveFile("Disclaimer/Acme.txt"); }, "Disclaimer is set but"},
      {"disclaimer unreadable", [](const Site& s) { Chmod(s, "Disclaimer/Acme.txt", 0600); },
       "Disclaimer/Acme.txt cannot be read by"},
      {"publisher's logo missing", [](const Site& s) { s.RemoveFile("images/qqlogo.jpg"); }, "the publisher's logo"},
      {"client name not a plain file name", [](const Site& s) { s.Sql("UPDATE kv_Client SET Name = 'a/b';"); },
       "not a plain file name"},
      {"no clients", [](const Site& s) { s.Sql("DELETE FROM kv_Client;"); }, "no client rows"},
      {"no catalogue values", [](const Site& s) { s.Sql("DELETE FROM VehicleValue;"); }, "the catalogue has no values"},
  };
}

class SiteCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(SiteCheck, FindsTheBreak) {
  const CheckCase& c = GetParam();
  Site site;
  MakeGoodSite(site);
  c.break_site(site);
  ToolRun checked = RunCheck(site);
  EXPECT_EQ(checked.status, 1) << checked.output;
  EXPECT_NE(checked.output.find("problem: "), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find(c.finding), std::string::npos) << checked.output;
  EXPECT_EQ(checked.output.find("ok: nothing here"), std::string::npos) << checked.output;
}

struct CheckNamer {
  std::string operator()(const ::testing::TestParamInfo<CheckCase>& info) const { return TestNameOf(info.param.name); }
};
INSTANTIATE_TEST_SUITE_P(Breaks, SiteCheck, ::testing::ValuesIn(Cases()), CheckNamer());

TEST(SiteCheckOfAGoodSite, FindsNothingThatFailsAVisitorAndTheSiteServes) {
  Site site;
  MakeGoodSite(site);
  ToolRun checked = RunCheck(site);
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_EQ(checked.output.find("problem: "), std::string::npos) << checked.output;
  EXPECT_NE(checked.output.find("note: the catalogue's latest value period is " + YearsAgo(0) + "-03"), std::string::npos)
      << checked.output;
  // Brisk's values are all of older periods.
  EXPECT_NE(checked.output.find("note: 1 published vehicle(s) have no value in that period"), std::string::npos)
      << checked.output;
  CgiCall estimate{"/TradeRetail", "",
                   "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Company_Name=Acme&Veh_Type=PASSENGER"
                   "&VehicleType=A&RegYear=" + YearsAgo(2) + "&make=Arven&Model=Aero&variant=Aero+1.6+GL&QQCode=ARV001"};
  estimate.as_nobody = true;
  EXPECT_EQ(site.Run(estimate).output.rfind("Status: 200 OK\r\n", 0), 0u);
  EXPECT_EQ(site.SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 1"), "1");
}

}  // namespace
}  // namespace korvan_test
