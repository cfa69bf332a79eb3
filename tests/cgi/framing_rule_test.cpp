// The sites that may frame a client's pages: every page of a client whose
// row names them carries one Content-Security-Policy header with the rule,
// and a client that names none gets the pages byte for byte as a database
// without the column gives them.
#include "tests/cgi/browser_form.h"
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>

namespace korvan_test {
namespace {

// What a visitor picks on each page after the entry, from the disclaimer
// (accepted) to the estimate; a client without a disclaimer starts on the
// vehicle-type page and skips the first step.
const std::vector<std::map<std::string, std::string>> kChoices = {
    {},
    {{"Veh_Type", "PASSENGER"}},
    {{"make", "Bolt & Co"}, {"RegYear", YearsAgo(2)}},
    {{"model", "O'Neil"}},
    {{"variant", "O'Neil S"}},
    {{"rdcondition", "4"}},
};

// Every response of a walk from the entry link to the estimate: each whole
// output, header block included.
std::vector<std::string> WalkOutputs(const Site& site, const std::string& client, bool disclaimer) {
  std::vector<std::string> outputs;
  CgiResult page = site.Run({"/form", "Company=" + client, ""});
  outputs.push_back(page.output);
  for (size_t step = disclaimer ? 0 : 1; step < kChoices.size(); ++step) {
    BrowserForm form = SubmitForm(page);
    page = site.Run({form.path, "", FormBody(form, kChoices[step])});
    outputs.push_back(page.output);
  }
  return outputs;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The output with `line` put after the Content-Type line, where the
// program writes its further headers.
std::string WithHeader(const std::string& output, const std::string& line) {
  const std::string after = "Content-Type: text/html; charset=utf-8\r\n";
  size_t at = output.find(after);
  if (at == std::string::npos) return "<no content type: " + output + ">";
  return output.substr(0, at + after.size()) + line + output.substr(at + after.size());
}

std::string SqlText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

class FramingRule : public ::testing::TestWithParam<SiteKind> {
 protected:
  void SetUp() override {
    KORVAN_SKIP_UNLESS_READY(GetParam());
    site_ = std::make_unique<Site>(GetParam());
    site_->Sql(ClientRow(ClientSpec(1, "Plain")) +
               ClientRow(ClientSpec(2, "Careful").Title("Careful Motors").Disclaimer()) + WizardCatalogue());
  }
  void SetFrameAncestors(const std::string& client, const std::string& sql_value) const {
    site_->Sql("UPDATE kv_Client SET FrameAncestors = " + sql_value + " WHERE Name = '" + client + "';");
  }
  std::unique_ptr<Site> site_;
};

// The walk's pages with the rule are the pages without it, each with the
// one header line more: the entry, which loads the client once for the
// disclaimer's choice and again for the page, sends it once too.
TEST_P(FramingRule, EveryPageOfAFramedClientCarriesTheRuleOnce) {
  const std::string sources = "'self' https://dealer.example https://*.dealer.example:8443";
  const std::string line = "Content-Security-Policy: frame-ancestors " + sources + "\r\n";
  for (const auto& [client, disclaimer] : {std::pair<std::string, bool>{"Careful", true}, {"Plain", false}}) {
    SCOPED_TRACE(client);
    const std::vector<std::string> unframed = WalkOutputs(*site_, client, disclaimer);
    SetFrameAncestors(client, SqlText(sources));
    const std::vector<std::string> framed = WalkOutputs(*site_, client, disclaimer);
    ASSERT_EQ(framed.size(), unframed.size());
    for (size_t i = 0; i < framed.size(); ++i) {
      EXPECT_EQ(Count(framed[i], "Content-Security-Policy"), 1u) << "page " << i;
      EXPECT_EQ(framed[i], WithHeader(unframed[i], line)) << "page " << i;
    }
  }
}

// No rule is no header: NULL and an empty text alike, and the pages are
// byte for byte those of a database made before the column.
TEST_P(FramingRule, AClientWithoutARuleGetsThePagesOfAnEarlierDatabase) {
  std::vector<std::vector<std::string>> walks;
  for (const char* value : {"NULL", "''"}) {
    SetFrameAncestors("Careful", value);
    walks.push_back(WalkOutputs(*site_, "Careful", true));
  }
  site_->StopProgram();
  site_->Sql("ALTER TABLE kv_Client DROP COLUMN FrameAncestors;");
  walks.push_back(WalkOutputs(*site_, "Careful", true));
  EXPECT_EQ(walks[0], walks[2]);
  EXPECT_EQ(walks[1], walks[2]);
  for (const std::string& output : walks[0]) EXPECT_EQ(output.find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(walks[0].back().find("Estimated Trade Range"), std::string::npos) << "the walk reached no estimate";
}

// A value written into the row by hand that no header can carry refuses
// every frame: it never breaks the header block, and never lets any site
// frame the pages that the operator meant to guard.
TEST_P(FramingRule, AStoredValueTheHeaderCannotCarryRefusesEveryFrame) {
  const std::string none = "Content-Security-Policy: frame-ancestors 'none'\r\n";
  for (const char* sql_value : {"'https://dealer.example' || char(13) || char(10) || 'Set-Cookie: a=b'",
                                "'https://dealer.example; script-src *'", "'https://dealer.example, *'",
                                "'*'", "'''none'' https://dealer.example'"}) {
    SCOPED_TRACE(sql_value);
    std::string value = sql_value;
    if (site_->backend() == Backend::Postgres)
      for (size_t at; (at = value.find("char(")) != std::string::npos;) value.replace(at, 4, "chr");
    SetFrameAncestors("Plain", value);
    CgiResult page = site_->Run({"/GetType", "Company=Plain", ""});
    EXPECT_NE(page.Head().find(none), std::string::npos) << page.Head();
    EXPECT_EQ(Count(page.output, "Content-Security-Policy"), 1u);
    EXPECT_EQ(page.output.find("Set-Cookie"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, FramingRule, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
