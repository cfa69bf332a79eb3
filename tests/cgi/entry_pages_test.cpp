// The entry, the disclaimer page and the vehicle-type page, whole bytes.
#include "tests/cgi/frame_lines.h"
#include "tests/support/cgi_site.h"
#include "tests/support/client_row.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

const std::string kHidden = "<input type=\"hidden\" id=\"Company_Name\" name=\"Company_Name\" value=\"";

std::vector<std::string> TypePageOwnLines(const std::string& company, const std::vector<std::string>& title) {
  return Join({{"<form action=\"/cgi-bin/korvan.exe/GetMake\" method=\"POST\">"},
               title,
               {"<br> ",
                "<table align=\"center\">",
                "<TR><TD colspan=\"2\">&nbsp;</TD></TR><tr><td class=\"h2\">Vehicle Type: </td><td>",
                "<select name=\"Veh_Type\" class =\"select\" >",
                "<option>PASSENGER</option><option>LIGHT COMMERCIAL</option><option>MEDIUM COMMERCIAL</option>"
                "<option>MOTORCYCLES</option><option>HEAVY COMMERCIAL</option>",
                "</select>",
                "</td></tr>",
                "<tr><td colspan=\"2\"><center><br><input type=\"Submit\" class=\"button\" value=\"Submit\"></center></td></tr>",
                "</table>",
                kHidden + company + "\">",
                "</form>"}});
}

std::vector<std::string> DisclaimerOwnLines(const std::string& company, const std::string& text) {
  std::string hidden = kHidden + company + "\">";
  return {"<center><h2>DISCLAIMER</h2>",
          "<TEXTAREA ROWS=15 COLS=50 NAME=\"Disclaimer\" wrap=on readonly>",
          text,
          "</TEXTAREA>",
          hidden,
          "<SCRIPT LANGUAGE=\"JavaScript\">",
          "<!-- hide this script tag's contents from old browsers",
          "function goHist(a)",
          "{   history.go(a); // Go back one.",
          "}",
          "//<!-- done hiding from old browsers -->",
          "</script>",
          "<table><tr><td>",
          "<form method=\"post\" action=\"/cgi-bin/korvan.exe\">",
          "<input class=\"button\" type=\"button\" name=\"submit\" value=\"decline\" onClick=\"goHist(-1)\">",
          "</form>",
          "</td><td>",
          "<form method=\"post\" action=\"/cgi-bin/korvan.exe/GetType\" >",
          "<input class=\"button\" type=\"submit\" name=\"submit\" value=\"accept\">",
          hidden,
          "</FORM>",
          "</td></tr></table>"};
}

std::string Page(const std::vector<std::string>& own) { return CrLf(Join({PlainOpening(), own, Closing()})); }

std::string Ok(const std::string& body) {
  return "Status: 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nContent:\r\n\r\n" + body;
}

class EntryPages : public ::testing::TestWithParam<SiteKind> {
 protected:
  void SetUp() override {
    KORVAN_SKIP_UNLESS_READY(GetParam());
    site_ = std::make_unique<Site>(GetParam());
    site_->Sql(ClientRow(ClientSpec(1, "Plain")) +
               ClientRow(ClientSpec(2, "Careful").Disclaimer()));
    site_->WriteFile("Disclaimer/Careful.txt", "Estimates only.\nNo <b>warranty</b> & no offer.\n");
  }
  std::unique_ptr<Site> site_;
};

TEST_P(EntryPages, EntryLinkGivesTheVehicleTypePageForAClientWithoutDisclaimer) {
  CgiResult r = site_->Run({"/form", "Company=Plain", ""});
  EXPECT_EQ(r.output, Ok(Page(TypePageOwnLines("Plain", {}))));
}

TEST_P(EntryPages, EntryLinkGivesTheDisclaimerFirstWhenTheClientAsks) {
  CgiResult r = site_->Run({"/form", "Company=Careful", ""});
  std::string text = "Estimates only.\r\nNo <b>warranty</b> & no offer.\r\n";
  EXPECT_EQ(r.output, Ok(Page(DisclaimerOwnLines("Careful", text))));
}

TEST_P(EntryPages, EveryPathNoActionHandlesIsTheEntry) {
  for (const char* path : {"", "/", "/search", "/record", "/GetMake/", "/FORM", "/no/such/page"}) {
    EXPECT_EQ(site_->Run({path, "Company=Careful", ""}).Body(),
              Page(DisclaimerOwnLines("Careful", "Estimates only.\r\nNo <b>warranty</b> & no offer.\r\n")))
        << "path '" << path << "'";
    EXPECT_EQ(site_->Run({path, "Company=Plain", ""}).Body(), Page(TypePageOwnLines("Plain", {})))
        << "path '" << path << "'";
  }
}

TEST_P(EntryPages, DirectPathsIgnoreTheDisclaimerFlag) {
  EXPECT_EQ(site_->Run({"/GetType", "Company=Careful", ""}).Body(), Page(TypePageOwnLines("Careful", {})));
  EXPECT_EQ(site_->Run({"/gettype", "Company=Careful", ""}).Body(), Page(TypePageOwnLines("Careful", {})));
  EXPECT_EQ(site_->Run({"/GetDisclaimer", "Company=Plain", ""}).Body(), Page(DisclaimerOwnLines("Plain", "")));  // no file: one empty line
}

TEST_P(EntryPages, AcceptingTheDisclaimerPostsTheClientNameOn) {
  CgiResult r = site_->Run({"/GetType", "", "submit=accept&Company_Name=Careful"});
  EXPECT_EQ(r.Body(), Page(TypePageOwnLines("Careful", {})));
}

TEST_P(EntryPages, TitleIsTrimmedAndEscaped) {
  site_->Sql(ClientRow(ClientSpec(3, "Titled").Title("  Dave's <Cars> & Co  ")) +
             ClientRow(ClientSpec(4, "Blank").Title("   ")));
  EXPECT_EQ(site_->Run({"/GetType", "Company=Titled", ""}).Body(),
            Page(TypePageOwnLines("Titled", {"<h1 align=\"center\">Dave&#39;s &lt;Cars&gt; &amp; Co</h1>"})));
  EXPECT_EQ(site_->Run({"/GetType", "Company=Blank", ""}).Body(),
            Page(TypePageOwnLines("Blank", {"<h1 align=\"center\"></h1>"})));
}

TEST_P(EntryPages, DisclaimerFileLinesEndInCrLfAndHtmlPassesThrough) {
  site_->WriteFile("Disclaimer/Careful.txt", "A\r\n<i>B</i>");
  EXPECT_EQ(site_->Run({"/GetDisclaimer", "Company=Careful", ""}).Body(),
            Page(DisclaimerOwnLines("Careful", "A\r\n<i>B</i>\r\n")));
  site_->WriteFile("Disclaimer/Careful.txt", "");
  EXPECT_EQ(site_->Run({"/GetDisclaimer", "Company=Careful", ""}).Body(), Page(DisclaimerOwnLines("Careful", "")));
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, EntryPages, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
