// Estimates while another connection writes the catalogue, as korvan-db
// import does for minutes: every estimate is answered, and every hit is
// counted. SQLite's write lock keeps the counter from being written until
// the import ends: the hits wait in a queue beside the database. PostgreSQL
// counts them at once.
#include "db/connection.h"
#include "db/query.h"
#include "tests/cgi/wizard_fixture.h"
#include "tests/support/api_client.h"
#include "tests/support/plain_client_site.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sqlite3.h>

namespace korvan_test {
namespace {

// Holds a write transaction on the catalogue, as korvan-db import does,
// until it goes out of scope. On SQLite it holds the database's write lock.
class CatalogueWrite {
 public:
  explicit CatalogueWrite(const Site& site) {
    connection_.SetConnectionString(site.Link());
    connection_.Open(site.dir() + "/", db::Usage::Operator);
    Run(site.Either("BEGIN IMMEDIATE", "BEGIN"));
    Run("UPDATE make SET name = name");
  }
  ~CatalogueWrite() { Run("COMMIT"); }

 private:
  void Run(const std::string& sql) {
    try {
      db::Query query(connection_);
      query.SetSql(sql);
      query.ExecSQL();
    } catch (const std::exception& error) {
      ADD_FAILURE() << sql << ": " << error.what();
    }
  }
  db::Connection connection_;
};

class BusyDatabase : public PlainClientSite {
 protected:
  // `ended_when_answered`: the web server ends the process once it has the
  // answer, as lighttpd does with CGI.
  CgiResult Estimate(bool ended_when_answered = false) const {
    CgiCall call{"/TradeRetail", "",
                 "mileage=HIGH+%2860001+-+250000%29&rdcondition=2&Company_Name=Plain&Veh_Type=PASSENGER"
                 "&VehicleType=A&RegYear=" + YearsAgo(2) + "&make=Arven&Model=Aero&variant=Aero+1.6+GL"
                 "&QQCode=ARV001"};
    call.end_when_answered = ended_when_answered;
    return site_->Run(call);
  }
  std::string Hits() const { return site_->SqlValue("SELECT HitCount FROM kv_Client WHERE ID = 1"); }
  // Runs `sql` on the queue beside the database.
  void EditQueue(const std::string& sql) const {
    sqlite3* queue = nullptr;
    ASSERT_EQ(sqlite3_open_v2((site_->dir() + "/korvan.db.queue").c_str(), &queue, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(queue, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(queue);
    sqlite3_close(queue);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(site_->dir() + "/" + name); }
};

const char kTradeRow[] = "<tr><td><B>Estimated Trade Range:</B></td><td>R 8084</td><td> - R 8934</td></tr>";

TEST_P(BusyDatabase, EstimatesAreAnsweredWhileLockedAndTheirHitsCountedAfterwards) {
  {
    CatalogueWrite import(*site_);
    for (int i = 0; i < 3; ++i) {
      CgiResult r = Estimate();
      EXPECT_EQ(r.Head().rfind("Status: 200 OK\r\n", 0), 0u) << r.output;
      EXPECT_NE(r.Body().find(kTradeRow), std::string::npos) << r.output;
    }
    EXPECT_EQ(Hits(), site_->Either("0", "3"));  // SQLite: queued beside the database
    EXPECT_EQ(Exists("korvan.db.queue-pending"), site_->backend() == Backend::Sqlite);
  }
  // The next estimate gets the lock, counts its own hit and the queued
  // ones, even when the web server ends it as soon as it has the answer.
  EXPECT_NE(Estimate(true).Body().find(kTradeRow), std::string::npos);
  EXPECT_EQ(Hits(), "4");
  EXPECT_FALSE(Exists("korvan.db.queue-pending"));
  EXPECT_NE(Estimate().Body().find(kTradeRow), std::string::npos);
  EXPECT_EQ(Hits(), "5");  // and never again
}

TEST_P(BusyDatabase, PagesThatOnlyReadDoNotWaitForTheLock) {
  // SQLite in either journal mode: opening the database changes nothing in it.
  const std::vector<std::string> modes =
      site_->backend() == Backend::Sqlite ? std::vector<std::string>{"WAL", "DELETE"} : std::vector<std::string>{""};
  for (const std::string& mode : modes) {
    // A journal mode changes only while no connection is open: a FastCGI
    // site's program is stopped for it, as an operator would.
    site_->StopProgram();
    if (!mode.empty()) site_->Sql("PRAGMA journal_mode=" + mode + ";");
    CatalogueWrite import(*site_);
    CgiResult r = site_->Run({"/GetMake", "", "Company_Name=Plain&Veh_Type=PASSENGER"});
    EXPECT_NE(r.Body().find("<option>Arven</option><br>"), std::string::npos) << mode << ": " << r.output;
    EXPECT_FALSE(Exists("korvan.db.queue")) << mode;
  }
}

// A long import leaves many hits queued; lighttpd ends a CGI process the
// moment its answer is complete. The next estimate still counts them all.
TEST_P(BusyDatabase, AFullQueueIsCountedByTheNextEstimateThatTheServerEndsOnceAnswered) {
  if (site_->backend() != Backend::Sqlite) GTEST_SKIP() << "only SQLite queues hits";
  {
    CatalogueWrite import(*site_);
    Estimate();
  }
  EditQueue(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
      "INSERT INTO deferred_call (procedure, arg_count, a1) SELECT procedure, arg_count, a1 FROM deferred_call, n");
  EXPECT_NE(Estimate(true).Body().find(kTradeRow), std::string::npos);
  EXPECT_EQ(Hits(), "1001");
  EXPECT_FALSE(Exists("korvan.db.queue-pending"));
}

// Every so often an estimate checkpoints the log after its answer. A web
// server that ends the process once answered must not stop that, or the
// log grows with every estimate, and every process reads it.
TEST_P(BusyDatabase, TheLogStaysShortWhenTheServerEndsEachEstimateOnceAnswered) {
  if (site_->backend() != Backend::Sqlite || site_->gateway() != Gateway::Cgi) GTEST_SKIP() << "CGI on SQLite";
  for (int i = 0; i < 80; ++i) Estimate(true);
  // The log is checkpointed from 32 frames; an estimate writes one or two.
  // (Read before the test's own connection, which empties it as it closes.)
  constexpr std::uintmax_t kFrames = 40, kFrameBytes = 24 + 4096;
  EXPECT_LT(std::filesystem::file_size(site_->db_path() + "-wal"), 32 + kFrames * kFrameBytes);
  EXPECT_EQ(Hits(), "80");
}

// A hit queued on one day and counted on the next is in the history on the
// day it was made: the report would show a hole on that day and a false
// peak on the next.
TEST_P(BusyDatabase, AQueuedHitIsCountedOnTheDayItWasMade) {
  if (site_->backend() != Backend::Sqlite) GTEST_SKIP() << "only SQLite queues hits";
  {
    CatalogueWrite import(*site_);
    Estimate();
    Estimate();
  }
  // The queue as it stands the next morning: one hit made yesterday just
  // before midnight, one two days ago.
  EditQueue(
      "UPDATE deferred_call SET queued_at = CASE id WHEN (SELECT min(id) FROM deferred_call) "
      "THEN strftime('%Y-%m-%d 23:59:59.999', 'now', '-2 days') "
      "ELSE strftime('%Y-%m-%d 23:59:59.999', 'now', '-1 day') END");
  Estimate(true);
  site_->AwaitAfterAnswer();
  const std::string day = "SELECT Hits FROM kv_HitDay WHERE ClientID = 1 AND Day = date('now', ";
  EXPECT_EQ(site_->SqlValue(day + "'-2 days')"), "1");
  EXPECT_EQ(site_->SqlValue(day + "'-1 day')"), "1");
  EXPECT_EQ(site_->SqlValue(day + "'+0 days')"), "1");
  EXPECT_EQ(Hits(), "3");
  // The day is the running connection's alone: a hit that another
  // connection counts afterwards with a plain UPDATE is today's.
  site_->Sql("UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = 1;");
  EXPECT_EQ(site_->SqlValue(day + "'+0 days')"), "2");
  EXPECT_EQ(site_->SqlValue("SELECT count(*) FROM kv_hit_queued_day"), "0");
}

// An API hit queued while the database is busy is run later with the
// API's own procedure: it stays the API's, on the day it was made.
TEST_P(BusyDatabase, AQueuedApiHitStaysTheApisOnTheDayItWasMade) {
  if (site_->backend() != Backend::Sqlite) GTEST_SKIP() << "only SQLite queues hits";
  const std::string key = IssueApiKey(*site_, "Plain");
  {
    CatalogueWrite import(*site_);
    ApiResult api = CallApi(*site_, {"/v1/estimate", "vehicle=ARV001&year=" + YearsAgo(2) +
                                                         "&mileage=HIGH+%2860001+-+250000%29&condition=AV", key});
    EXPECT_EQ(api.status, 200) << api.run.output;
    Estimate();
  }
  EXPECT_EQ(Hits(), "0") << "the hits were not queued";
  EditQueue("UPDATE deferred_call SET queued_at = strftime('%Y-%m-%d 23:59:59.999', 'now', '-1 day')");
  Estimate(true);
  site_->AwaitAfterAnswer();
  EXPECT_EQ(Hits(), "3");
  EXPECT_EQ(site_->SqlRows("SELECT Day = date('now', '-1 day'), Hits FROM kv_HitDay WHERE ClientID = 1 ORDER BY Day"),
            (std::vector<std::vector<std::string>>{{"'1'", "'2'"}, {"'0'", "'1'"}}))
      << "yesterday: both queued hits; today: the page's";
  EXPECT_EQ(site_->SqlRows("SELECT Day = date('now', '-1 day'), Hits FROM kv_ApiHitDay WHERE ClientID = 1"),
            (std::vector<std::vector<std::string>>{{"'1'", "'1'"}}));
}

// A site that only korvan-api serves: its estimates run the queue as the
// pages' do, single and batch alike.
TEST_P(BusyDatabase, KorvanApiAloneCountsTheQueuedHits) {
  if (site_->backend() != Backend::Sqlite) GTEST_SKIP() << "only SQLite queues hits";
  const std::string key = IssueApiKey(*site_, "Plain");
  const std::string estimate = "vehicle=ARV001&year=" + YearsAgo(2) + "&mileage=HIGH+%2860001+-+250000%29&condition=AV";
  {
    CatalogueWrite import(*site_);
    EXPECT_EQ(CallApi(*site_, {"/v1/estimate", estimate, key}).status, 200);
  }
  EXPECT_EQ(Hits(), "0") << "the hit was not queued";
  EXPECT_EQ(CallApi(*site_, {"/v1/estimate", estimate, key}).status, 200);
  site_->AwaitAfterAnswer();
  EXPECT_EQ(Hits(), "2");
  EXPECT_FALSE(Exists("korvan.db.queue-pending"));
  {
    CatalogueWrite import(*site_);
    EXPECT_EQ(CallApi(*site_, {"/v1/estimate", estimate, key}).status, 200);
  }
  const std::string item = "{\"vehicle\": \"ARV001\", \"year\": " + YearsAgo(2) +
                           ", \"mileage\": \"HIGH (60001 - 250000)\", \"condition\": \"AV\"}";
  ApiCallSpec batch{"/v1/estimates", "", key, "POST"};
  batch.body = "{\"items\": [" + item + ", " + item + "]}";
  ApiResult answer = CallApi(*site_, batch);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json["items"][1]["trade"].is_object(), true) << answer.body;
  site_->AwaitAfterAnswer();
  EXPECT_EQ(Hits(), "5");
  EXPECT_FALSE(Exists("korvan.db.queue-pending"));
}

// A batch of `count` valued estimates of ARV001.
ApiCallSpec Batch(const std::string& key, int count) {
  const std::string item = "{\"vehicle\": \"ARV001\", \"year\": " + YearsAgo(2) +
                           ", \"mileage\": \"HIGH (60001 - 250000)\", \"condition\": \"AV\"}";
  ApiCallSpec batch{"/v1/estimates", "", key, "POST"};
  batch.body = "{\"items\": [" + item;
  for (int i = 1; i < count; ++i) batch.body += ", " + item;
  batch.body += "]}";
  return batch;
}

// A batch waits for the write lock no longer than a single estimate does,
// then queues its hits together: a large batch is not held for the busy
// timeout and then a quarter of a second an item, holding up the requests
// behind it.
TEST_P(BusyDatabase, ABatchWhileLockedIsAnsweredAtOnceAndCountedWhole) {
  const std::string key = IssueApiKey(*site_, "Plain");
  {
    CatalogueWrite import(*site_);
    const auto start = std::chrono::steady_clock::now();
    ApiResult answer = CallApi(*site_, Batch(key, 100));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.status, 200) << answer.run.output;
    EXPECT_LT(took, std::chrono::seconds(5)) << "waited out the lock";
    EXPECT_EQ(answer.json["items"].size(), 100u);
    EXPECT_EQ(Hits(), site_->Either("0", "100"));
  }
  if (site_->backend() == Backend::Sqlite) Estimate(true);
  site_->AwaitAfterAnswer();
  EXPECT_EQ(Hits(), site_->Either("101", "100"));
}

// Killed at any moment (before its answer, or after it while the web
// server still had it), a batch is counted whole or not at all.
TEST_P(BusyDatabase, ABatchKilledWhileLockedIsCountedWholeOrNotAtAll) {
  if (site_->gateway() != Gateway::Cgi) GTEST_SKIP() << "a CGI process is killed";
  const std::string key = IssueApiKey(*site_, "Plain");
  constexpr int kItems = 20;
  // Moments across the lock's wait, the queueing and the answer, and one
  // later than the busy timeout.
  const int kill_ms[] = {100, 240, 250, 260, 270, 280, 300, 350, 10500};
  {
    CatalogueWrite import(*site_);
    for (int ms : kill_ms) {
      ApiCallSpec batch = Batch(key, kItems);
      batch.killed_after = std::chrono::milliseconds(ms);
      CallApi(*site_, batch);
    }
  }
  Estimate(true);
  const int hits = std::stoi(Hits()) - 1;
  EXPECT_EQ(hits % kItems, 0) << hits << " hits: a batch was counted in part";
}

// korvan-db's output for `command` on the site's database.
std::string KorvanDb(const std::string& db, const std::string& command) { return RunKorvanDb(db, command).output; }

TEST_P(BusyDatabase, KorvanDbCountsTheQueuedHitsAndNeverCountsOneTwice) {
  if (site_->backend() != Backend::Sqlite) GTEST_SKIP() << "only SQLite queues hits";
  {
    CatalogueWrite import(*site_);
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
  site_->AwaitAfterAnswer();
  EXPECT_EQ(Hits(), "3");
  EXPECT_NE(KorvanDb(site_->db_path(), "counters").find("     1  Plain  3\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, BusyDatabase, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
