#include "tools/korvan_db/api_keys.h"

#include "api/api_key.h"
#include "db/query.h"
#include "tools/korvan_db/transaction.h"
#include "tools/korvan_db/utc_clock.h"

#include <ctime>
#include <stdexcept>

namespace korvan_db {

namespace {

std::string Who(const ClientRef& client) { return "client " + std::to_string(client.id) + " (" + client.name + ")"; }

}  // namespace

std::string NowUtc() { return UtcNow("%Y-%m-%d %H:%M:%S"); }

IssuedKey IssueApiKey(db::Connection& connection, const Dialect& dialect, const ClientRef& client) {
  IssuedKey issued;
  issued.key = NewApiKey();
  const std::string hash = ApiKeyHash(issued.key);
  Transaction transaction(connection);
  db::Query query(connection);
  query.SetSql("INSERT INTO kv_ApiKey (ClientID, KeyHash, KeyStart, Created) VALUES (" + Marks(dialect, 4) + ")");
  query.AddInteger(client.id);
  query.AddText(hash);
  query.AddText(ApiKeyStart(issued.key));
  query.AddText(NowUtc());
  query.ExecSQL();
  // The hash is unique: it finds the row's id on either backend.
  query.SetSql("SELECT ID FROM kv_ApiKey WHERE KeyHash = " + dialect.mark(1));
  query.AddText(hash);
  query.Open();
  issued.id = query.AsInteger("ID");
  query.Close();
  transaction.Commit();
  return issued;
}

std::vector<ApiKeyEntry> ListApiKeys(db::Connection& connection, const Dialect& dialect, const ClientRef& client) {
  db::Query query(connection);
  query.SetSql("SELECT ID, KeyStart, Created, Revoked FROM kv_ApiKey WHERE ClientID = " + dialect.mark(1) +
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

std::string RevokeApiKey(db::Connection& connection, const Dialect& dialect, const ClientRef& client, int key_id) {
  // The look-up and the change are one: the message tells the state that
  // the update found.
  Transaction transaction(connection);
  db::Query query(connection);
  query.SetSql("SELECT Revoked FROM kv_ApiKey WHERE ID = " + dialect.mark(1) + " AND ClientID = " + dialect.mark(2));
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
  const std::string now = NowUtc();
  query.SetSql("UPDATE kv_ApiKey SET Revoked = " + dialect.mark(1) + " WHERE ID = " + dialect.mark(2) +
               " AND Revoked IS NULL");
  query.AddText(now);
  query.AddInteger(key_id);
  query.ExecSQL();
  transaction.Commit();
  return now;
}

}  // namespace korvan_db
