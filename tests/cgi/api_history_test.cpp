// korvan-api's value history: asked and checked as the estimate is, its
// latest period the estimate itself, older periods as they were valued,
// and never a hit on the client's counter.
#include "tests/cgi/api_site.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvan_test {
namespace {

class ApiHistory : public ApiSite {
 protected:
  void SetUp() override {
    ApiSite::SetUp();
    if (IsSkipped()) return;
    // The last registration year whose mileage is asked (age 9) and the
    // first whose is not (age 10), each in two periods.
    const int y = ThisYear();
    site_->Sql("INSERT INTO VehicleValue (QQCode, RegYear, Year, Month, Trade, Retail) VALUES "
               "('ARV001', " + YearsAgo(9) + ", " + std::to_string(y) + ", 3, 4010, 5010),"
               "('ARV001', " + YearsAgo(9) + ", " + std::to_string(y - 1) + ", 12, 4110, 5110),"
               "('ARV001', " + YearsAgo(10) + ", " + std::to_string(y) + ", 3, 3510, 4510),"
               "('ARV001', " + YearsAgo(10) + ", " + std::to_string(y - 1) + ", 12, 3610, 4610);");
  }
};

TEST_P(ApiHistory, GivesEachPeriodOldestFirst) {
  const int y = ThisYear();
  const std::string query = "vehicle=ARV001&year=" + YearsAgo(2) + "&mileage=HIGH+%2860001+-+250000%29&condition=AV";
  ApiResult r = Get("/v1/history", query);
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.Header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(r.json, Json::parse(
                        "{\"vehicle\":{\"code\":\"ARV001\",\"name\":\"Aero 1.6 GL\",\"type\":\"A\"},\"year\":" +
                        YearsAgo(2) + ",\"mileage\":\"HIGH (60001 - 250000)\",\"condition\":\"AV\",\"periods\":["
                        "{\"year\":" + std::to_string(y - 1) + ",\"month\":12,"
                        "\"trade\":{\"min\":7268,\"max\":8033},\"retail\":{\"min\":8883,\"max\":9818}},"
                        "{\"year\":" + std::to_string(y) + ",\"month\":2,"
                        "\"trade\":{\"min\":8074,\"max\":8924},\"retail\":{\"min\":9689,\"max\":10709}},"
                        "{\"year\":" + std::to_string(y) + ",\"month\":3,"
                        "\"trade\":{\"min\":8084,\"max\":8934},\"retail\":{\"min\":9690,\"max\":10710}}]}"));
  // A client's row that shows the trade range only, and one that shows
  // neither: the periods all the same, with what the row shows.
  Json trade = Get("/v1/history", query, IssueApiKey(*site_, "TradeOnly")).json;
  ASSERT_EQ(trade["periods"].size(), 3u) << trade.dump();
  for (const Json& period : trade["periods"]) EXPECT_FALSE(period.contains("retail")) << period.dump();
  EXPECT_EQ(trade["periods"][0]["trade"], r.json["periods"][0]["trade"]);
  Json neither = Get("/v1/history", query, IssueApiKey(*site_, "Neither")).json;
  ASSERT_EQ(neither["periods"].size(), 3u) << neither.dump();
  EXPECT_EQ(neither["periods"][2], Json::parse("{\"year\":" + std::to_string(y) + ",\"month\":3}"));
  // HEAD: the same header block, no body.
  EXPECT_EQ(CallApi(*site_, {"/v1/history", query, key_, "HEAD"}).run.output, r.run.Head());
  EXPECT_EQ(Hits(1), "0");
  EXPECT_EQ(DayHits(1), "0");
}

// Mileage and condition are asked, or not, as the estimate asks them: the
// history's latest period is the estimate for the same request, on both
// sides of the age where mileage stops being asked.
TEST_P(ApiHistory, ItsLatestPeriodIsTheEstimate) {
  const std::vector<std::string> queries = {
      "vehicle=ARV001&year=" + YearsAgo(2) + "&mileage=low+(0+-+20000)&condition=PO",
      "vehicle=ARV001&year=" + YearsAgo(9) + "&mileage=average+(50001+-+120000)&condition=GO",
      "vehicle=ARV001&year=" + YearsAgo(10) + "&mileage=average+(50001+-+120000)&condition=GO",
      "vehicle=ARV001&year=" + YearsAgo(12),
      "vehicle=KES002&year=" + YearsAgo(3) + "&condition=PO",
  };
  int estimates = 0;
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    Json history = Get("/v1/history", query).json;
    Json estimate = Get("/v1/estimate", query).json;
    ++estimates;
    ASSERT_TRUE(history.contains("periods")) << history.dump();
    Json latest = history["periods"].back();
    EXPECT_EQ(latest["year"], ThisYear());
    EXPECT_EQ(latest["month"], 3);
    history.erase("periods");
    latest.erase("year");
    latest.erase("month");
    Json request = estimate;
    request.erase("trade");
    request.erase("retail");
    EXPECT_EQ(history, request) << "the members that repeat the request";
    for (const char* range : {"trade", "retail"}) EXPECT_EQ(latest[range], estimate[range]) << range;
  }
  // Age 9 asks mileage and condition, age 10 neither.
  EXPECT_EQ(Get("/v1/history", queries[1]).json["mileage"], "AVERAGE (50001 - 120000)");
  Json ten = Get("/v1/history", queries[2]).json;
  EXPECT_EQ(ten["mileage"], nullptr);
  EXPECT_EQ(ten["condition"], nullptr);
  EXPECT_EQ(Get("/v1/history", "vehicle=ARV001&year=" + YearsAgo(9) + "&condition=GO").json["parameter"], "mileage");
  // The history counted none of them.
  EXPECT_EQ(Hits(1), std::to_string(estimates));
}

// The request is checked by the estimate's own checks, with the same
// answers; a vehicle valued in older periods only has a history but no
// estimate.
TEST_P(ApiHistory, IsCheckedAsTheEstimateIs) {
  const std::string young = "&year=" + YearsAgo(2);
  const std::vector<std::string> queries = {
      "year=" + YearsAgo(2),
      "vehicle=NOPE" + young,
      "vehicle=ARV001",
      "vehicle=ARV001&year=" + YearsAgo(0),
      "vehicle=ARV001&condition=AV" + young,
      "vehicle=ARV001&mileage=LOW+(0+-+20000)&condition=XX" + young,
      "vehicle=KES002" + young,
      "vehicle=ARV001&year=%zz",
  };
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    ApiResult history = Get("/v1/history", query);
    ApiResult estimate = Get("/v1/estimate", query);
    EXPECT_GE(history.status, 400);
    EXPECT_EQ(history.status, estimate.status);
    EXPECT_EQ(history.body, estimate.body);
  }
  ApiResult brisk = Get("/v1/history", "vehicle=ARV003&mileage=LOW+(0+-+20000)&condition=GO" + young);
  EXPECT_EQ(brisk.status, 200) << brisk.body;
  EXPECT_EQ(brisk.json["periods"].size(), 2u) << brisk.body;
  EXPECT_EQ(Get("/v1/estimate", "vehicle=ARV003&mileage=LOW+(0+-+20000)&condition=GO" + young).status, 404);
  ApiResult post = CallApi(*site_, {"/v1/history", "vehicle=ARV001" + young, key_, "POST"});
  EXPECT_EQ(post.status, 405);
  EXPECT_EQ(post.Header("Allow"), "GET, HEAD");
  EXPECT_EQ(Hits(1), "0");
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, ApiHistory, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
