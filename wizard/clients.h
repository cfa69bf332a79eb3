// The client sites: the row that brands a client's pages and decides what
// its estimates show, looked up by the client text of a page or by the
// hash of a partner's API key, and the counter of its estimates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace db {
class Connection;
}

namespace wizard {

struct Client {
  int32_t id = -1;
  std::string name;
  std::string title;        // the title heading; empty means none
  bool disclaimer = false;  // the walk starts with the disclaimer
  bool logo = false;        // the client's own logo is shown
  bool publisher_logo = false;
  bool style_sheet = false;  // the client's style sheet is linked
  bool show_trade = false;
  bool show_retail = false;
};

// The client a page's client text names: an integer (other than -1) is an
// id; anything else a name, matched with LIKE ("%" and "_" act as
// wildcards). Nothing for no row; throws the database's error.
std::optional<Client> FindClient(db::Connection& connection, const std::string& client_text);

// The client whose live (unrevoked) API key has the hash: its id and the
// ranges its row shows, all that an answer of korvan-api needs (the
// branding fields stay empty).
std::optional<Client> ClientOfKeyHash(db::Connection& connection, std::string key_hash);

// Counts one estimate for the client (KV_UpdateCounter, which also writes
// the day's row of the hit history).
void CountHit(db::Connection& connection, int32_t client_id);

}  // namespace wizard
