// The API keys of a client (kv_ApiKey), by which korvan-api knows its
// partner programs: issuing one, listing them, revoking one. The key itself
// is only ever returned to the caller, to be shown once; the table holds
// its hash.
#pragma once

#include "tools/korvan_db/clients.h"

#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace korvan_db {

struct IssuedKey {
  int id = 0;
  std::string key;
};

// Issues a new key for the client and stores its hash; committed when it
// returns.
IssuedKey IssueApiKey(db::Connection& connection, const ClientRef& client);

struct ApiKeyEntry {
  int id = 0;
  std::string start;    // the key's first characters
  std::string created;  // UTC, YYYY-MM-DD HH:MM:SS
  std::string revoked;  // the same, or empty while in use
};

// The client's keys, by id.
std::vector<ApiKeyEntry> ListApiKeys(db::Connection& connection, const ClientRef& client);

// Revokes the client's key `key_id` and gives the time it was revoked. A
// key that is not the client's, or was revoked already, is an error
// (std::runtime_error) that says which.
std::string RevokeApiKey(db::Connection& connection, const ClientRef& client, int key_id);

// The time now, UTC, as the table keeps it.
std::string NowUtc();

}  // namespace korvan_db
