/*
 * Runs DispatchAction over a small action table, one request path at a time, and checks which
 * handler ran. The request is a lambda that answers only PATH_INFO, and each handler writes a word
 * into the module it is called on, which the test then compares.
 */
#include "web/dispatcher.h"

#include <gtest/gtest.h>

namespace {

// A module with the program's action table shape: the handler records
// which action ran.
struct Recorder {
  std::string ran;
  void Form(TWebActionItem<Recorder>&, TWebRequest&, TWebResponse&, bool&) { ran = "form"; }
  void Make(TWebActionItem<Recorder>&, TWebRequest&, TWebResponse&, bool&) { ran = "make"; }
  void Type(TWebActionItem<Recorder>&, TWebRequest&, TWebResponse&, bool&) { ran = "type"; }
};

// Two entries have no handler: a request for /search or /record is expected to end in Form, the
// handler of the entry flagged true.
TWebActionItem<Recorder> kActions[] = {
    {"ActionSearch", "/search", false, nullptr},
    {"ActionForm", "/form", true, &Recorder::Form},
    {"ActionRecord", "/record", false, nullptr},
    {"GetMake", "/GetMake", false, &Recorder::Make},
    {"GetType", "/GetType", false, &Recorder::Type},
};

TEST(Dispatch, MatchesWholePathsWithoutCaseAndFallsBackToTheDefault) {
  const std::pair<const char*, const char*> cases[] = {
      {"/GetMake", "make"}, {"/GETMAKE", "make"}, {"/getmake", "make"}, {"/GetType", "type"},
      {"/GetMake/", "form"}, {"/GetMakes", "form"}, {"/search", "form"}, {"/record", "form"},
      {"", "form"},          {"/form", "form"},     {"/nothing", "form"},
  };
  for (const auto& [path, want] : cases) {
    std::string p = path;
    // The lambda holds p by reference, so p must outlive the request.
    TWebRequest request([&](const std::string& name) { return name == "PATH_INFO" ? p : std::string(); }, nullptr);
    TWebResponse response;
    Recorder module;
    EXPECT_TRUE(DispatchAction(module, kActions, request, response)) << path;
    EXPECT_EQ(module.ran, want) << "path: '" << path << "'";
  }
}

}  // namespace
