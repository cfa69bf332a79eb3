#include "tests/fuzz/support/fixture_database.h"

#include "base/executable_dir.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/files.h"
#include "wizard/api_key.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KORVAN_SCHEMA_SQL
#error "KORVAN_SCHEMA_SQL names the schema file"
#endif

namespace fuzz {
namespace {

using wizard::ApiKeyHash;
using wizard::ApiKeyStart;
using korvan_test::ReadFileBytes;

// Writes `path` whole or not at all, as seen by another process reading it.
void WriteAtomically(const std::string& path, const std::string& content) {
  std::string temporary = path + ".new" + std::to_string(getpid());
  std::ofstream(temporary, std::ios::binary) << content;
  FUZZ_CHECK(std::rename(temporary.c_str(), path.c_str()) == 0, "cannot write " + path);
}

int ThisYear() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_year + 1900;
}

// The rows of the site's database (see fixture_database.h).
std::string FixtureSql() {
  const std::string y = std::to_string(ThisYear()), young = std::to_string(ThisYear() - 2),
                    old = std::to_string(ThisYear() - 12);
  return "INSERT INTO kv_Client (ID, Name, Title, Disclaimer, Logo, QQLogo, StyleSheet, ShowTrade, ShowRetail) VALUES "
         "(1,'Acme','Acme & Sons <Motors>',1,1,1,1,1,1),(2,'Plain','',0,0,0,0,1,1),(3,'O''Neil & Co','',0,0,0,0,0,0);"
         "INSERT INTO make (code, name) VALUES ('ARV','Arven'),('BOL','Bolt & Co'),('KES','Kestrel'),('HAU','Haulmark');"
         "INSERT INTO PublicationSection (Publication_Code) VALUES ('Q'),('B');"
         "INSERT INTO VehicleModel (Code, Name, Type_Code, Make_Code) VALUES "
         "('01','Aero','A','ARV'),('01','O''Neil','A','BOL'),('01','Hauler','M','HAU');"
         "INSERT INTO Vehicle (QQCode, Type_Code, Make_Code, Model_Code, Name) VALUES "
         "('ARV001','A','ARV','01','Aero 1.6 GL'),('ARV002','A','ARV','01','Aero 2.0 <GT>'),"
         "('BOL001','A','BOL','01','O''Neil S'),('KES001','C','KES','','Kestrel 250'),"
         "('HAU001','M','HAU','01','Hauler 8t');"
         "INSERT INTO Vehicle_PublicationSection (QQCode, PublicationSection_Code) VALUES "
         "('ARV001','Q'),('ARV002','B'),('BOL001','Q'),('KES001','Q'),('HAU001','B');"
         "INSERT INTO VehicleValue (QQCode, RegYear, Year, Month, Trade, Retail) VALUES "
         "('ARV001'," + young + "," + y + ",3,10010,12000),('ARV001'," + young + "," + y + ",2,9999,11999),"
         "('ARV002'," + young + "," + y + ",3,11000,13000),('ARV001'," + old + "," + y + ",3,3000,4000),"
         "('BOL001'," + young + "," + y + ",3,8000,9500),('KES001'," + young + "," + y + ",3,4000,5000),"
         "('HAU001'," + young + "," + y + ",3,50000,60000);"
         "INSERT INTO MileageBand (Type_Code, AgeFrom, AgeTo, Seq, Label, Lower, Upper, Exact) VALUES "
         "('A',0,4,1,'Low',0,20000,'A1'),('A',0,4,2,'average',20001,60000,'A2'),"
         "('A',0,4,3,'High',60001,250000,'A3'),('C',0,9,1,'Low',1,10000,'C1');"
         "INSERT INTO MileageAdjustment (Exact, Percent) VALUES ('A1',5),('A2',0),('A3',-10),('C1',4);"
         "INSERT INTO ConditionAdjustment (Code, Percent) VALUES ('PO',-15),('AV',-5),('GO',0),('VG',5);"
         "INSERT INTO kv_ApiKey (ID, ClientID, KeyHash, KeyStart, Created, Revoked) VALUES "
         "(1,1,'" + ApiKeyHash(kAcmeApiKey) + "','" + ApiKeyStart(kAcmeApiKey) + "','2020-01-01 00:00:00',NULL),"
         "(2,2,'" + ApiKeyHash(kRevokedApiKey) + "','" + ApiKeyStart(kRevokedApiKey) + "','2020-01-01 00:00:00',"
         "'2020-01-02 00:00:00'),"
         "(3,3,'" + ApiKeyHash(kONeilApiKey) + "','" + ApiKeyStart(kONeilApiKey) + "','2020-01-01 00:00:00',NULL);";
}

// A 31-bit FNV-1a hash: the database's user_version, so that a database made
// from another schema or another year's fixture is made again.
int FixtureVersion(const std::string& text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return static_cast<int>(hash & 0x7FFFFFFF);
}

int UserVersion(const std::string& path) {
  sqlite3* db = nullptr;
  int version = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // Another target's request may be checkpointing the file this moment:
    // a version not read would make the database again under it.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return version;
}

void CreateDatabase(const std::string& path, const std::string& sql, int version) {
  for (const char* suffix : {"", "-wal", "-shm"}) unlink((path + suffix).c_str());
  sqlite3* db = nullptr;
  FUZZ_CHECK(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK,
             "cannot create " + path);
  char* error = nullptr;
  const std::string all = sql + "PRAGMA user_version = " + std::to_string(version) + ";";
  int rc = sqlite3_exec(db, all.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  FUZZ_CHECK(rc == SQLITE_OK, "the fixture database: " + message);
}

// Where the database lies: in memory when /dev/shm can hold it, since every
// request closes the database, which syncs it, and a disk's syncs would
// set the pace of the fuzzer; beside the target otherwise. The folder is
// named after the target's folder, so that two builds do not share it.
std::string DatabaseDir() {
  const std::string exe_dir = ExecutableDir();
  const std::string memory = "/dev/shm/korvan-fuzz-" + std::to_string(getuid()) + "-" +
                             std::to_string(FixtureVersion(exe_dir));
  if (mkdir(memory.c_str(), 0700) == 0 || errno == EEXIST) {
    struct stat info;
    if (stat(memory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() &&
        access(memory.c_str(), W_OK) == 0)
      return memory + "/";
  }
  return exe_dir;
}

}  // namespace

// A lock lets one process make the database while the others wait.
void MakeFixtureSite() {
  const std::string dir = ExecutableDir(), db_dir = DatabaseDir();
  const std::string db_path = db_dir + "fuzz_site.db";
  const std::string sql = ReadFileBytes(KORVAN_SCHEMA_SQL) + FixtureSql();
  const int version = FixtureVersion(sql);

  int lock = open((db_dir + "fuzz_site.lock").c_str(), O_CREAT | O_RDWR, 0644);
  FUZZ_CHECK(lock >= 0 && flock(lock, LOCK_EX) == 0, "cannot lock the fuzz site in " + db_dir);
  if (UserVersion(db_path) != version) CreateDatabase(db_path, sql, version);
  const std::string link = "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n"
                           "Provider=SQLite;Data Source=" + db_path + "\r\n";
  if (ReadFileBytes(dir + "Dev2.udl") != link) WriteAtomically(dir + "Dev2.udl", link);
  mkdir((dir + "Disclaimer").c_str(), 0755);
  const std::string disclaimer = "<b>Values are estimates only.</b>\r\nNo responsibility is accepted.\r\n";
  if (ReadFileBytes(dir + "Disclaimer/Acme.txt") != disclaimer) WriteAtomically(dir + "Disclaimer/Acme.txt", disclaimer);
  flock(lock, LOCK_UN);
  close(lock);
}

}  // namespace fuzz
