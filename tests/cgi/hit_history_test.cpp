// The hit history against the counter: estimates made in parallel, as a
// busy site makes them, are each counted once by the counter and once by
// client and day, and korvan-db report gives the same totals.
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvan_test {
namespace {

class HitHistory : public ::testing::TestWithParam<SiteKind> {};

TEST_P(HitHistory, ParallelEstimatesAreCountedOnceByTheCounterAndByDay) {
  KORVAN_SKIP_UNLESS_READY(GetParam());
  Site site(GetParam());
  site.Sql(ClientRow(ClientSpec(1, "Plain")) +
           ClientRow(ClientSpec(2, "Other")) + WizardCatalogue());
  auto estimate_of = [](const std::string& client) {
    return CgiCall{"/TradeRetail", "",
                   "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Veh_Type=PASSENGER&VehicleType=A&RegYear=" +
                       YearsAgo(2) + "&make=Arven&Model=Aero&variant=Aero+1.6+GL&QQCode=ARV001&Company_Name=" + client};
  };
  constexpr int kThreads = 4, kEach = 10;
  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      const CgiCall call = estimate_of(t % 2 ? "Other" : "Plain");
      for (int i = 0; i < kEach; ++i)
        if (site.Run(call).output.rfind("Status: 200 OK", 0) == 0) ++answered;
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(answered, kThreads * kEach);
  site.StopProgram();  // a FastCGI site's program has counted all it answered

  const std::string each = std::to_string(kThreads * kEach / 2);
  EXPECT_EQ(site.SqlRows("SELECT ID, HitCount FROM kv_Client ORDER BY ID"),
            (std::vector<std::vector<std::string>>{{"'1'", "'" + each + "'"}, {"'2'", "'" + each + "'"}}));
  EXPECT_EQ(site.SqlValue("SELECT sum(Hits) FROM kv_HitDay WHERE ClientID = 1"), each);
  const std::string report =
      RunKorvanDb(site.ToolTarget(), "report --csv --by day --from 2000-01-01").output;
  EXPECT_NE(report.find("1,Plain,total," + each + ","), std::string::npos) << report.substr(0, 300);
  EXPECT_NE(report.find("2,Other,total," + each + ","), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, HitHistory, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
