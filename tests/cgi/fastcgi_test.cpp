// The long-running program under FastCGI: request after request on one
// process and one database connection, each answered as a CGI process of
// its own would answer it, through failures, a changed data link file and
// a database session that the server ends.
#include "tests/cgi/browser_form.h"
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace korvan_test {
namespace {

const std::string kClients = ClientRow(1, "Plain", "", false, false, false, false, true, true) +
                             ClientRow(2, "Careful", "Careful <Motors>", true, false, false, false, true, false) +
                             ClientRow(3, "Branded", "Branded", false, true, true, true, false, true);

class FastCgi : public ::testing::TestWithParam<Build> {};

// What one request leaves behind (client, choices, hidden values, an error)
// must not reach the next: a mixed run of requests gives the same bytes,
// one by one, as CGI processes give them, all from one FastCGI process.
TEST_P(FastCgi, RequestAfterRequestEachAnswersAsItsOwnCgiProcessWould) {
  Site cgi(SiteKind(GetParam(), Backend::Sqlite, Gateway::Cgi));
  Site fastcgi(SiteKind(GetParam(), Backend::Sqlite, Gateway::FastCgi));
  for (const Site* site : {&cgi, &fastcgi}) {
    site->Sql(kClients + WizardCatalogue());
    site->WriteFile("Disclaimer/Careful.txt", "Estimates only.\n");
  }
  const std::string estimate =
      "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Veh_Type=PASSENGER&VehicleType=A&RegYear=" + YearsAgo(2) +
      "&make=Arven&VehicleMake=ARV&ModelCode=01&Model=Aero&variant=Aero+1.6+GL&QQCode=ARV001&Company_Name=";
  const std::vector<CgiCall> calls = {
      {"/form", "Company=Careful", ""},
      {"/form", "Company=Plain", ""},
      {"/GetMake", "", "Company_Name=Branded&Veh_Type=PASSENGER"},
      {"/TradeRetail", "", estimate + "Careful"},
      {"/GetType", "Company=%G1", ""},  // a malformed escape: the error response
      {"/GetMake", "", "Company_Name=Plain&Veh_Type=MOTORCYCLES"},
      {"/form", "Company=Nobody", ""},  // no such client: an empty page
      {"/TradeRetail", "", estimate + "Plain"},
      {"/GetModel", "", "Company_Name=Plain&Veh_Type=PASSENGER&VehicleType=A&make=Arven&RegYear=" + YearsAgo(2)},
      {"/GetDisclaimer", "Company=Careful", ""},
      {"/TradeRetail", "", estimate + "Branded"},
      {"/nowhere", "Company=Plain", ""},
      {"/GetType", "Company=Branded", ""},
  };
  pid_t first_pid = -1;
  for (size_t i = 0; i < calls.size(); ++i) {
    CgiResult want = cgi.Run(calls[i]);
    CgiResult got = fastcgi.Run(calls[i]);
    EXPECT_EQ(got.output, want.output) << "request " << i + 1 << ": " << calls[i].path_info;
    EXPECT_EQ(got.log, want.log) << "request " << i + 1;
    if (i == 0) first_pid = fastcgi.ProgramPid();
    EXPECT_EQ(fastcgi.ProgramPid(), first_pid) << "request " << i + 1 << " was served by another process";
  }
  EXPECT_EQ(fastcgi.SqlRows("SELECT ID, HitCount FROM kv_Client ORDER BY ID"),
            cgi.SqlRows("SELECT ID, HitCount FROM kv_Client ORDER BY ID"));
}

// Dev2.udl is read when the connection opens: a changed file is taken up
// after SIGHUP, by the next request, and the process goes on serving.
TEST_P(FastCgi, ADataLinkFileChangeIsTakenUpOnSighup) {
  Site site(SiteKind(GetParam(), Backend::Sqlite, Gateway::FastCgi));
  site.Sql(kClients);
  // A second database beside the first, whose client Plain has a title.
  Site other(SiteKind(GetParam(), Backend::Sqlite));
  other.Sql(ClientRow(1, "Plain", "The Other Database", false, false, false, false, true, true));
  std::filesystem::copy_file(other.db_path(), site.dir() + "/other.db");
  const CgiCall entry{"/GetType", "Company=Plain", ""};
  const std::string title = "The Other Database";
  CgiResult before = site.Run(entry);
  ASSERT_EQ(before.output.find(title), std::string::npos);
  const pid_t pid = site.ProgramPid();

  // Changed on disk only: the open connection goes on.
  std::ofstream(site.dir() + "/Dev2.udl", std::ios::binary) << "[oledb]\r\nProvider=SQLite;Data Source=other.db\r\n";
  EXPECT_EQ(site.Run(entry).output, before.output);
  // Written through the site, which sends SIGHUP as an operator would.
  site.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=other.db\r\n");
  EXPECT_NE(site.Run(entry).output.find(title), std::string::npos);
  // A data link that fails gives the fallback response, and the process
  // serves the next request once the file is mended.
  site.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=gone.db\r\n");
  EXPECT_EQ(site.Run(entry).output.rfind("Status: 500 The SQLite database 'gone.db' does not exist\r\n", 0), 0u);
  site.WriteFile("Dev2.udl", "[oledb]\r\nProvider=SQLite;Data Source=korvan.db\r\n");
  EXPECT_EQ(site.Run(entry).output, before.output);
  EXPECT_EQ(site.ProgramPid(), pid);
}

// The database server ends the program's session (a restart, a failover,
// an administrator): the request that finds it gone gets the error
// response, and the next one is served on a new session.
TEST_P(FastCgi, ASessionTheServerEndedIsOpenedAfreshForTheNextRequest) {
  KORVAN_SKIP_UNLESS_READY(SiteKind(GetParam(), Backend::Postgres));
  Site site(SiteKind(GetParam(), Backend::Postgres, Gateway::FastCgi));
  site.Sql(kClients + WizardCatalogue());
  const CgiCall entry{"/GetType", "Company=Plain", ""};
  const CgiResult healthy = site.Run(entry);
  ASSERT_EQ(healthy.output.rfind("Status: 200 OK\r\n", 0), 0u) << healthy.output;
  const pid_t pid = site.ProgramPid();
  site.Sql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
           "WHERE datname = current_database() AND pid <> pg_backend_pid();");
  CgiResult broken = site.Run(entry);
  EXPECT_EQ(broken.output.rfind("Status: 500 ", 0), 0u) << broken.output;
  EXPECT_EQ(site.Run(entry).output, healthy.output);
  EXPECT_EQ(site.ProgramPid(), pid);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, FastCgi, ::testing::Values(Build::First, Build::Second), BuildNamer());

}  // namespace
}  // namespace korvan_test
