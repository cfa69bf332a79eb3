/*
 * Creates, lists and revokes a client's rows in kv_ApiKey. Issuing and revoking each open a
 * transaction and commit just before returning, so an exception on the way leaves Commit uncalled;
 * listing only reads. A row's Revoked column carries its state: the insert does not set it, and
 * revoking fills it with a UTC time. The placeholders come from the connection's dialect, and
 * values must be added in the order of the marks.
 */
#include "tools/korvan_db/api_keys.h"

#include "base/text.h"
#include "db/operator_sql.h"
#include "db/query.h"
#include "db/transaction.h"
#include "tools/korvan_db/utc_clock.h"
#include "wizard/api_key.h"

#include <ctime>
#include <stdexcept>

namespace korvan_db {

namespace {

// Client 7 named Acme gives "client 7 (Acme)".
std::string Who(const ClientRef& client) { return "client " + std::to_string(client.id) + " (" + client.name + ")"; }

}  // namespace

// Created and Revoked share this format, whose text order is also time order.
std::string NowUtc() { return UtcNow("%Y-%m-%d %H:%M:%S"); }

IssuedKey IssueApiKey(db::Connection& connection, const ClientRef& client) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
  IssuedKey issued;
  issued.key = wizard::NewApiKey();
  const std::string hash = wizard::ApiKeyHash(issued.key);
  db::Transaction transaction(connection);
  db::Query query(connection);
  query.SetSql("INSERT INTO kv_ApiKey (ClientID, KeyHash, KeyStart, Created) VALUES (" + dialect.Marks(4) + ")");
  query.AddInteger(client.id);
  query.AddText(hash);
  // The start is stored in clear so that a listing can tell keys apart without the key itself.
  query.AddText(wizard::ApiKeyStart(issued.key));
  query.AddText(NowUtc());
  query.ExecSQL();
  // The hash is unique: it finds the row's id on either backend.
  issued.id = StrToInt(query.LookupSql("SELECT ID FROM kv_ApiKey WHERE KeyHash = " + dialect.Mark(1),
                                       {db::Param::Text(hash)}));
  transaction.Commit();
  return issued;
}

std::vector<ApiKeyEntry> ListApiKeys(db::Connection& connection, const ClientRef& client) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
  db::Query query(connection);
  // Revoked keys are listed too.
  query.SetSql("SELECT ID, KeyStart, Created, Revoked FROM kv_ApiKey WHERE ClientID = " + dialect.Mark(1) +
               " ORDER BY ID");
  query.AddInteger(client.id);
  query.Open();
  std::vector<ApiKeyEntry> keys;
  for (query.First(); !query.Eof(); query.Next())
    keys.push_back({query.AsInteger("ID"), query.AsString("KeyStart"), query.AsString("Created"),
                    query.AsString("Revoked")});
  query.Close();
  return keys;
}

std::string RevokeApiKey(db::Connection& connection, const ClientRef& client, int key_id) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
  // The look-up and the change are one: the message tells the state that
  // the update found.
  db::Transaction transaction(connection);
  db::Query query(connection);
  // Matching ClientID as well makes another client's key look the same as one that does not exist.
  query.SetSql("SELECT Revoked FROM kv_ApiKey WHERE ID = " + dialect.Mark(1) + " AND ClientID = " + dialect.Mark(2));
  query.AddInteger(key_id);
  query.AddInteger(client.id);
  query.Open();
  const bool found = !query.Eof();
  const std::string revoked = query.AsString("Revoked");
  query.Close();
  const std::string key = "key " + std::to_string(key_id);
  if (!found)
    throw std::runtime_error(Who(client) + " has no " + key + " (apikey " + std::to_string(client.id) +
                             " --list lists its keys)");
  if (!revoked.empty()) throw std::runtime_error(key + " of " + Who(client) + " was revoked already, at " + revoked);
  // Taken once, so that the time returned is the time stored.
  const std::string now = NowUtc();
  // The NULL condition keeps an earlier revocation time from being overwritten.
  query.SetSql("UPDATE kv_ApiKey SET Revoked = " + dialect.Mark(1) + " WHERE ID = " + dialect.Mark(2) +
               " AND Revoked IS NULL");
  query.AddText(now);
  query.AddInteger(key_id);
  query.ExecSQL();
  transaction.Commit();
  return now;
}

}  // namespace korvan_db
