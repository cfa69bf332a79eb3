// What the pages and korvan-api use of a database, as data: the tables
// and columns they read, the columns they write and the procedures they
// call, which the site check looks for and, where the database knows
// privileges, holds the site's role to.
#pragma once

namespace korvan_db {

// The tables and columns the pages read, the columns they write, and the
// procedures they call. Two tables are not needed by every page: a SQLite
// database without the published makes probes every make instead (slower),
// and one without the hit history counts hits all the same, by client only.
// The API keys are korvan-api's: needed only where that program is served
// beside korvan.
enum class Need { Pages, Faster, History, Api };
struct TableUse {
  const char* table;
  const char* columns;  // read (SELECT)
  Need need = Need::Pages;
  // What else the pages do to it: "PRIVILEGE columns" entries separated by
  // ";", as the database checks them.
  const char* writes = "";
  const char* reader = "the pages do";  // who reads it
};
constexpr TableUse kTables[] = {
    // The pages read the client's whole row (SELECT *); an estimate counts
    // its hit with UPDATE kv_Client SET HitCount = HitCount + 1 WHERE ID = ...
    {"kv_Client", "ID, Name, Disclaimer, Logo, QQLogo, StyleSheet, Title, ShowTrade, ShowRetail, HitCount",
     Need::Pages, "UPDATE HitCount"},
    {"make", "code, name"},
    {"make_published", "Type_Code, code, name", Need::Faster},
    {"Vehicle", "QQCode, Type_Code, Make_Code, Model_Code, Name"},
    {"VehicleModel", "Code, Name, Type_Code, Make_Code"},
    {"PublicationSection", "Publication_Code"},
    {"Vehicle_PublicationSection", "QQCode, PublicationSection_Code"},
    {"VehicleValue", "QQCode, RegYear, Year, Month, Trade, Retail"},
    {"MileageBand", "Type_Code, AgeFrom, AgeTo, Seq, Label, Lower, Upper, Exact"},
    {"MileageAdjustment", "Exact, Percent"},
    {"ConditionAdjustment", "Code, Percent"},
    // On PostgreSQL the counter's trigger runs INSERT INTO kv_HitDay ... ON
    // CONFLICT (ClientID, Day) DO UPDATE SET Hits = kv_HitDay.Hits +
    // EXCLUDED.Hits: that reads the three columns, inserts them and updates
    // Hits. The schema's trigger does it with its owner's rights; a
    // database made before that does it as the estimate's role.
    {"kv_HitDay", "ClientID, Day, Hits", Need::History, "INSERT ClientID, Day, Hits; UPDATE Hits",
     "every estimate does, to count its hit (the hit counter's trigger)"},
    {"kv_ApiKey", "ID, ClientID, KeyHash, KeyStart, Created, Revoked", Need::Api, "", "korvan-api does"},
};
// The page options' columns of kv_Client, which a database made before
// them lacks (the pages then give the classic set, framed by any site).
constexpr const char* kPageOptionColumns[] = {"Pages", "Lang", "FrameAncestors"};
// korvan-api's names in a site folder: as built, or named like korvan.exe.
constexpr const char* kApiPrograms[] = {"korvan-api", "korvan-api.exe"};
constexpr const char* kProcedures[] = {"KV_UpdateCounter", "KV_GetMileage", "KV_GetExactRange",
                                       "GetEstimatedTradeAndRetail"};
// The procedures that korvan-api calls: needed where that program is
// served. The pages call the value history too, for the clients whose row
// says History.
constexpr const char* kApiProcedures[] = {"GetValueHistory"};
constexpr const char kApiCounter[] = "KV_UpdateCounterApi";
constexpr const char* kHistoryProcedure = "GetValueHistory";

}  // namespace korvan_db
