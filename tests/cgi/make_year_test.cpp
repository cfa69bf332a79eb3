// The make and year page: type codes, the published makes, the year bounds,
// the two guarded lists and the two builds' summary endings.
#include "db/sqlite/sqlite_backend.h"
#include "tests/cgi/wizard_fixture.h"
#include "tests/support/plain_client_site.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

class MakeYearPage : public PlainClientSite {
 protected:
  CgiResult Post(const std::string& body) const { return site_->Run({"/GetMake", "", "Company_Name=Plain&" + body}); }
  std::string SummaryEnd() const {
    return GetParam().build == Build::First ? "</td></tr></table><br><br><br>"
                                      : "</td><TD ALIGN=\"RIGHT\"></tr></table><br><br><br>";
  }
};

std::vector<std::string> Options(const std::vector<std::string>& texts) {
  std::vector<std::string> lines;
  for (const auto& text : texts) lines.push_back("<option>" + text + "</option><br>");
  return lines;
}

// Every registration year of the fixture from 24 years back to last year.
std::vector<std::string> OfferedYears() {
  std::vector<std::string> years;
  for (int back : {1, 2, 3, 4, 5, 9, 12, 24}) years.push_back(YearsAgo(back));
  return years;
}

std::vector<std::string> MakeRows(const std::vector<std::string>& makes) {
  return Join({{"<tr><td class=\"h2\">Vehicle Make: </td><td>", "<select name=\"make\" class =\"select\" >"},
               Options(makes),
               {"</select>"}});
}

std::vector<std::string> YearRows(const std::vector<std::string>& years) {
  return Join({{"<tr><td class = \"h2\">Year: </td><td>", "<select name=\"RegYear\" class =\"select\" >"},
               Options(years),
               {"</select>"}});
}

std::vector<std::string> OwnLines(const std::string& type_line, const std::vector<std::string>& make_rows,
                                  const std::vector<std::string>& year_rows, const Carried& carried) {
  return Join({{"<form action=\"/cgi-bin/korvan.exe/CheckIfModel\" method=\"POST\">",
                "<br><table align=\"center\" width=\"35%\" cellpadding=\"2\" cellspacing=\"1\"><tr> ", type_line,
                "<table align=\"center\">"},
               make_rows,
               {"</td></tr>", "<tr><td></td></tr>"},
               year_rows,
               {"</td></tr>", kBackAndSubmitRow, "</table>"},
               HiddenInputs(2, carried),
               {"</form>"}});
}

TEST_P(MakeYearPage, ListsThePublishedMakesOfTheTypeAndTheLast24Years) {
  CgiResult r = Post("Veh_Type=PASSENGER");
  // "Unlisted" has a passenger car, but only in an unpublished section.
  std::string type_line = "<td NOWRAP><B>Vehicle Type:</B></td><td NOWRAP class=\"colour1\">PASSENGER" + SummaryEnd();
  EXPECT_EQ(r.output, Ok(PlainPage(OwnLines(type_line, MakeRows({"Arven", "Bolt &amp; Co"}), YearRows(OfferedYears()),
                                            {"Plain", "PASSENGER", "A"}))));
}

TEST_P(MakeYearPage, TypeNameGivesTheCodeTheMakeListIsBoundTo) {
  struct Case {
    std::string post, code;
    std::vector<std::string> makes;
  } cases[] = {
      {"Veh_Type=PASSENGER", "A", {"Arven", "Bolt &amp; Co"}},
      {"Veh_Type=LIGHT+COMMERCIAL", "B", {"Lumo"}},
      {"Veh_Type=MEDIUM+COMMERCIAL", "M", {"Haulmark"}},
      {"Veh_Type=MOTORCYCLES", "C", {"Kestrel"}},
      {"Veh_Type=HEAVY+COMMERCIAL", "H", {"Titan"}},
      // An unknown name keeps the posted code.
      {"Veh_Type=passenger&VehicleType=C", "C", {"Kestrel"}},
      {"Veh_Type=PASSENGER+&VehicleType=H", "H", {"Titan"}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Post(c.post).Lines();
    EXPECT_EQ(Section(lines, "<tr><td class=\"h2\">Vehicle Make", "</select>"), MakeRows(c.makes)) << c.post;
    EXPECT_EQ(Section(lines, "<input type=\"hidden\" id=\"VehicleType\"", "")[0], HiddenInput("VehicleType", c.code))
        << c.post;
  }
}

TEST_P(MakeYearPage, EmptyListsKeepTheirSelects) {
  site_->Sql("DELETE FROM VehicleValue;");
  CgiResult r = Post("Veh_Type=Bus+%3Cbig%3E");
  std::string type_line = "<td NOWRAP><B>Vehicle Type:</B></td><td NOWRAP class=\"colour1\">Bus &lt;big&gt;" + SummaryEnd();
  EXPECT_EQ(r.Body(), PlainPage(OwnLines(type_line, MakeRows({}), YearRows({}), {"Plain", "Bus &lt;big&gt;", ""})));
}

TEST_P(MakeYearPage, TheMakeListFollowsEveryChangeToTheTablesItComesFrom) {
  // Each change is made in plain SQL, after the ones before it. After each,
  // the page lists what probing every make for a published vehicle finds,
  // for every type.
  struct Step {
    std::string sql;
    std::vector<std::string> passenger_makes;
  } steps[] = {
      {"INSERT INTO Vehicle_PublicationSection VALUES ('UNP001', 'B')", {"Arven", "Bolt &amp; Co", "Unlisted"}},
      {"DELETE FROM Vehicle_PublicationSection WHERE QQCode = 'UNP001' AND PublicationSection_Code = 'B'",
       {"Arven", "Bolt &amp; Co"}},
      {"UPDATE Vehicle_PublicationSection SET PublicationSection_Code = 'Q' WHERE QQCode = 'UNP001'",
       {"Arven", "Bolt &amp; Co", "Unlisted"}},
      {"UPDATE make SET name = 'Zephyr' WHERE code = 'ARV'", {"Bolt &amp; Co", "Unlisted", "Zephyr"}},
      {"DELETE FROM Vehicle WHERE QQCode = 'BOL001'", {"Unlisted", "Zephyr"}},
      {"UPDATE Vehicle SET Type_Code = 'B' WHERE QQCode = 'UNP001'", {"Zephyr"}},
      {"UPDATE Vehicle SET Make_Code = 'BOL' WHERE QQCode = 'ARV003'", {"Bolt &amp; Co", "Zephyr"}},
      {"DELETE FROM PublicationSection WHERE Publication_Code = 'Q'", {"Zephyr"}},
      {"INSERT INTO PublicationSection (Publication_Code) VALUES ('Q')", {"Bolt &amp; Co", "Zephyr"}},
      {"DELETE FROM make WHERE code = 'BOL'", {"Zephyr"}},
      {"INSERT INTO make VALUES ('BOL', 'Bolt Again')", {"Bolt Again", "Zephyr"}},
      // A vehicle before its make, and its section before the vehicle.
      {"INSERT INTO Vehicle_PublicationSection VALUES ('NEW001', 'Q');"
       "INSERT INTO Vehicle VALUES ('NEW001', 'A', 'NEW', '01', 'New 1');"
       "INSERT INTO make VALUES ('NEW', 'Newcomer')",
       {"Bolt Again", "Newcomer", "Zephyr"}},
      {"DELETE FROM Vehicle_PublicationSection", {}},
  };
  // The names, joined by "|", of a query's rows of name and code.
  auto names = [&](const std::string& sql) {
    return site_->SqlValue(site_->Either("SELECT group_concat(name, '|') FROM (",
                                         "SELECT string_agg(name, '|' ORDER BY name, code) FROM (") +
                           sql + ") AS found");
  };
  auto probed = [&](const std::string& type) {
    std::string sql = db::SqliteMakeListByProbing();
    sql.replace(sql.find("?1"), 2, "'" + type + "'");
    return names(sql);
  };
  auto listed = [&](const std::string& type) {
    return names("SELECT name, code FROM make_published WHERE Type_Code = '" + type + "' ORDER BY name, code");
  };
  for (const Step& step : steps) {
    site_->Sql(step.sql);
    std::vector<std::string> lines = Post("Veh_Type=PASSENGER").Lines();
    EXPECT_EQ(Section(lines, "<tr><td class=\"h2\">Vehicle Make", "</select>"), MakeRows(step.passenger_makes))
        << step.sql;
    for (const char* type : {"A", "B", "M", "C", "H"}) EXPECT_EQ(listed(type), probed(type)) << step.sql << ": " << type;
  }
}

// A SQLite database made before the table existed; every PostgreSQL
// database has had it from the start.
TEST_P(MakeYearPage, ADatabaseWithoutTheTableOfPublishedMakesListsTheSame) {
  if (site_->backend() != Backend::Sqlite) GTEST_SKIP() << "only SQLite databases lack the table";
  std::vector<std::string> before = Post("Veh_Type=PASSENGER").Lines();
  site_->Sql("DROP TABLE make_published;");
  EXPECT_EQ(Post("Veh_Type=PASSENGER").Lines(), before);
}

TEST_P(MakeYearPage, AFailingMakeListLeavesItsMessageAndAFailingYearListNothing) {
  std::string type_line = "<td NOWRAP><B>Vehicle Type:</B></td><td NOWRAP class=\"colour1\">PASSENGER" + SummaryEnd();
  site_->Sql("DROP TABLE make_published; DROP TABLE Vehicle_PublicationSection;");
  // SQLite, without the table of published makes, probes the sections;
  // PostgreSQL reads that table only.
  const std::string missing =
      site_->Either(NoSuchTable(*site_, "Vehicle_PublicationSection"), NoSuchTable(*site_, "make_published"));
  EXPECT_EQ(Post("Veh_Type=PASSENGER").Body(),
            PlainPage(OwnLines(type_line, {missing}, YearRows(OfferedYears()),
                               {"Plain", "PASSENGER", "A"})));
  site_->Sql("DROP TABLE VehicleValue;");
  EXPECT_EQ(Post("Veh_Type=PASSENGER").Body(),
            PlainPage(OwnLines(type_line, {missing}, {}, {"Plain", "PASSENGER", "A"})));
}

TEST_P(MakeYearPage, FailuresOutsideTheListsEndInTheErrorResponse) {
  site_->Sql("DROP TABLE make;");
  EXPECT_EQ(Post("Veh_Type=PASSENGER").output, ErrorOutput(NoSuchTable(*site_, "make"), "/GetMake"));
}

TEST_P(MakeYearPage, UnknownClientGetsNoPage) {
  EXPECT_EQ(site_->Run({"/GetMake", "", "Company_Name=Nobody&Veh_Type=PASSENGER"}).Body(), "</html>\r\n");
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, MakeYearPage, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
