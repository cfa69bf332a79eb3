// Estimates while another connection holds the database's write lock, as
// korvan-db import does for minutes: every estimate is answered, and every
// hit is counted once the lock is free.
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>

namespace korvan_test {
namespace {

// Holds the write lock of a database until it goes out of scope.
class WriteLock {
 public:
  explicit WriteLock(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE; UPDATE make SET name = name;", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  ~WriteLock() {
    sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

class BusyDatabase : public ::testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    site_ = std::make_unique<Site>(GetParam());
    site_->Sql(ClientRow(1, "Plain", "", false, false, false, false, true, true) + WizardCatalogue());
  }
  CgiResult Estimate() const {
    return site_->Run({"/TradeRetail", "",
                       "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Company_Name=Plain&Veh_Type=PASSENGER"
                       "&VehicleType=A&RegYear=" + YearsAgo(2) + "&make=Arven&Model=Aero&variant=Aero+1.6+GL"
                       "&QQCode=ARV001"});
  }
  std::string Hits() const { return site_->SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 1"); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(site_->dir() + "/" + name); }
  std::unique_ptr<Site> site_;
};

const char kTradeRow[] = "<tr><td><B>Estimated Trade Range:</B></td><td>R 8084</td><td> - R 8934</td></tr>";

TEST_P(BusyDatabase, EstimatesAreAnsweredWhileLockedAndTheirHitsCountedAfterwards) {
  {
    WriteLock lock(site_->db_path());
    for (int i = 0; i < 3; ++i) {
      CgiResult r = Estimate();
      EXPECT_EQ(r.Head().rfind("Status: 200 OK\r\n", 0), 0u) << r.output;
      EXPECT_NE(r.Body().find(kTradeRow), std::string::npos) << r.output;
    }
    EXPECT_EQ(Hits(), "0");  // queued beside the database
    EXPECT_TRUE(Exists("korvan.db.queue-pending"));
  }
  // The next estimate gets the lock, counts its own hit and the queued ones.
  EXPECT_NE(Estimate().Body().find(kTradeRow), std::string::npos);
  EXPECT_EQ(Hits(), "4");
  EXPECT_FALSE(Exists("korvan.db.queue-pending"));
  EXPECT_NE(Estimate().Body().find(kTradeRow), std::string::npos);
  EXPECT_EQ(Hits(), "5");  // and never again
}

TEST_P(BusyDatabase, PagesThatOnlyReadDoNotWaitForTheLock) {
  // In either journal mode: opening the database changes nothing in it.
  for (const char* mode : {"WAL", "DELETE"}) {
    site_->Sql(std::string("PRAGMA journal_mode=") + mode + ";");
    WriteLock lock(site_->db_path());
    CgiResult r = site_->Run({"/GetMake", "", "Company_Name=Plain&Veh_Type=PASSENGER"});
    EXPECT_NE(r.Body().find("<option>Arven</option><br>"), std::string::npos) << mode << ": " << r.output;
    EXPECT_FALSE(Exists("korvan.db.queue")) << mode;
  }
}

// korvan-db's output for `command` on the site's database.
std::string KorvanDb(const std::string& db, const std::string& command) {
  std::string output;
  FILE* pipe = popen((std::string(KORVAN_DB_TOOL) + " " + db + " " + command + " 2>&1").c_str(), "r");
  char buffer[4096];
  for (size_t n; pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  if (pipe) pclose(pipe);
  return output;
}

TEST_P(BusyDatabase, KorvanDbCountsTheQueuedHitsAndNeverCountsOneTwice) {
  {
    WriteLock lock(site_->db_path());
    Estimate();
    Estimate();
  }
  // A copy of the queue as it stood before its calls were run...
  std::filesystem::copy_file(site_->dir() + "/korvan.db.queue", site_->dir() + "/queue-copy");
  EXPECT_NE(KorvanDb(site_->db_path(), "counters").find("     1  Plain  2\n"), std::string::npos);
  EXPECT_FALSE(Exists("korvan.db.queue-pending"));
  // ...put back, as if a crash had struck between the commits of the
  // database and of the queue: the calls that the database has run stay
  // run.
  std::filesystem::copy_file(site_->dir() + "/queue-copy", site_->dir() + "/korvan.db.queue",
                             std::filesystem::copy_options::overwrite_existing);
  site_->WriteFile("korvan.db.queue-pending", "");
  Estimate();
  EXPECT_EQ(Hits(), "3");
  EXPECT_NE(KorvanDb(site_->db_path(), "counters").find("     1  Plain  3\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, BusyDatabase, ::testing::Values(Build::First, Build::Second), BuildNamer());

}  // namespace
}  // namespace korvan_test
