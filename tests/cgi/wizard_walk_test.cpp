// Whole visits: request after request from the entry link to the estimate,
// each posting what the page's form posts, as a browser would.
#include "tests/cgi/browser_form.h"
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

const std::string kTypePage = "<form action=\"/cgi-bin/korvan.exe/GetMake\" method=\"POST\">";
const std::string kMakePage = "<form action=\"/cgi-bin/korvan.exe/CheckIfModel\" method=\"POST\">";
const std::string kModelPage = "<form action=\"/cgi-bin/korvan.exe/GetVariant\" method=\"POST\">";
const std::string kVariantPage = "<form action=\"/cgi-bin/korvan.exe/CheckIfAdjustments\" method=\"POST\">";
const std::string kMileagePage = "<form action=\"/cgi-bin/korvan.exe/TradeRetail\" method=\"POST\">";
const std::string kEstimatePage = "<form>";
const std::string kDisclaimerPage = "<center><h2>DISCLAIMER</h2>";

struct Step {
  std::map<std::string, std::string> choices;  // what the visitor picks on the current page
  std::string next_page;                       // the form line (first own line) of the page it leads to
};

struct Walk {
  std::string name, client;
  std::string first_page;
  std::vector<Step> steps;
  std::vector<std::string> value_rows;  // from the fixture and the valuation method
};

std::vector<std::string> ValueRows(const CgiResult& r) {
  std::vector<std::string> rows = Section(r.Lines(), "</table><table align=\"center\" cellpadding=\"1\" cellspacing=\"1\">",
                                          "</td></tr><tr><td align=\"center\" colspan=\"3\">");
  return rows.size() < 2 ? std::vector<std::string>{} : std::vector<std::string>(rows.begin() + 1, rows.end() - 1);
}

std::string TradeRow(const std::string& min, const std::string& max) {
  return "<tr><td><B>Estimated Trade Range:</B></td><td>R " + min + "</td><td> - R " + max + "</td></tr>";
}
std::string RetailRow(const std::string& min, const std::string& max) {
  return "<tr><td><B>Estimated Retail Range: </B></td> <td>R " + min + "</td><td> - R " + max + "</td></tr>";
}

// Each base value times (100 + mileage % + condition %) / 100, rounded to
// whole units; the range is 95 % and 105 % of that, rounded the same way.
std::vector<Walk> Walks() {
  return {
      {"young passenger car, every page", "Plain", kTypePage,
       {{{{"Veh_Type", "PASSENGER"}}, kMakePage},
        {{{"make", "Arven"}, {"RegYear", YearsAgo(2)}}, kModelPage},
        {{{"model", "Aero"}}, kVariantPage},
        {{{"variant", "Aero 1.6 GL"}}, kMileagePage},
        {{{"mileage", "HIGH (60001 - 250000)"}, {"rdcondition", "2"}}, kEstimatePage}},
       // 10010 and 12000 at 100 - 10 (key A3) - 5 (AV) = 85 %: 8509 and 10200.
       {TradeRow("8084", "8934"), RetailRow("9690", "10710")}},
      {"motorcycle: no model page, no mileage page", "Plain", kTypePage,
       {{{{"Veh_Type", "MOTORCYCLES"}}, kMakePage},
        {{{"make", "Kestrel"}, {"RegYear", YearsAgo(3)}}, kVariantPage},
        {{{"variant", "Kestrel 650"}}, kEstimatePage}},
       // 6000 and 7000 at 105 % (VG, and the fallback key adjusts nothing): 6300 and 7350.
       {TradeRow("5985", "6615"), RetailRow("6983", "7718")}},
      {"car older than the mileage rule: no mileage page", "Plain", kTypePage,
       {{{{"Veh_Type", "PASSENGER"}}, kMakePage},
        {{{"make", "Arven"}, {"RegYear", YearsAgo(12)}}, kModelPage},
        {{{"model", "Aero"}}, kVariantPage},
        {{{"variant", "Aero 1.6 GL"}}, kEstimatePage}},
       // 3000 and 4000 at 105 % (VG): 3150 and 4200.
       {TradeRow("2993", "3308"), RetailRow("3990", "4410")}},
      {"medium commercial: no band list", "Plain", kTypePage,
       {{{{"Veh_Type", "MEDIUM COMMERCIAL"}}, kMakePage},
        {{{"make", "Haulmark"}, {"RegYear", YearsAgo(4)}}, kModelPage},
        {{{"model", "Hauler"}}, kVariantPage},
        {{{"variant", "Hauler 8t"}}, kMileagePage},
        {{}, kEstimatePage}},  // "N/A" and the preselected grade, Good
       // 50000 and 60000 at 100 % (GO, fallback key).
       {TradeRow("47500", "52500"), RetailRow("57000", "63000")}},
      {"client with a disclaimer", "Careful", kDisclaimerPage,
       {{{}, kTypePage},  // accept
        {{{"Veh_Type", "PASSENGER"}}, kMakePage},
        {{{"make", "Bolt & Co"}, {"RegYear", YearsAgo(2)}}, kModelPage},
        {{{"model", "O'Neil"}}, kVariantPage},
        {{{"variant", "O'Neil S"}}, kMileagePage},
        {{{"rdcondition", "4"}}, kEstimatePage}},  // the preselected AVERAGE band, key A2 (0 %)
       // 8000 and 9500 at 105 % (VG): 8400 and 9975.
       {TradeRow("7980", "8820"), RetailRow("9476", "10474")}},
  };
}

class WizardWalk : public ::testing::TestWithParam<SiteKind> {};

TEST_P(WizardWalk, FromTheEntryLinkToTheEstimate) {
  for (const Walk& walk : Walks()) {
    SCOPED_TRACE(walk.name);
    KORVAN_SKIP_UNLESS_READY(GetParam());
    Site site(GetParam());
    site.Sql(ClientRow(ClientSpec(1, "Plain")) +
             ClientRow(ClientSpec(2, "Careful").Title("Careful Motors").Disclaimer()) + WizardCatalogue());
    const std::string hits = "SELECT HitCount FROM kv_Client WHERE Name = '" + walk.client + "'";
    CgiResult page = site.Run({"/form", "Company=" + walk.client, ""});
    EXPECT_EQ(FormLine(page), walk.first_page);
    for (const Step& step : walk.steps) {
      BrowserForm form = SubmitForm(page);
      page = site.Run({form.path, "", FormBody(form, step.choices)});
      ASSERT_EQ(FormLine(page), step.next_page) << "posted to " << form.path << "\n" << page.output;
      if (step.next_page != kEstimatePage) {
        EXPECT_EQ(site.SqlValue(hits), "0");
      }
    }
    EXPECT_EQ(ValueRows(page), walk.value_rows);
    EXPECT_EQ(page.Lines().back(), "</html>");
    EXPECT_EQ(site.SqlValue(hits), "1");
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, WizardWalk, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
