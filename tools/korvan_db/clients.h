// The client rows (kv_Client): adding or changing one, and reading the
// hit counters.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace db {
class Connection;
}

namespace korvan_db {

// What to set on a client; a field left empty keeps its value on an update
// and takes the column's default on a new row.
struct ClientChange {
  std::string name;
  std::optional<int> id;
  std::optional<std::string> title;
  std::optional<bool> disclaimer, logo, qqlogo, stylesheet, show_trade, show_retail;
  // Whether the accessible estimate shows the value history (column History).
  std::optional<bool> show_history;
  // The page options, checked by ClientOptionFault; an empty
  // frame_ancestors clears the column (no framing rule is sent).
  std::optional<std::string> pages, lang, frame_ancestors;
  // The lead options: whether the client takes leads, the words beside
  // the consent box (empty: the program's own) and the days a lead is kept.
  std::optional<bool> leads;
  std::optional<std::string> consent_text;
  std::optional<std::string> lead_retention;  // checked by ClientOptionFault
};

// The longest consent text, in characters.
inline constexpr size_t kMaxConsentText = 1000;
// The longest retention of leads, in days: about a hundred years.
inline constexpr int kMaxLeadRetentionDays = 36500;

// Why the change's page options cannot be stored (the option, then the
// reason); empty when they can.
std::string ClientOptionFault(const ClientChange& change);

// The largest client id: the pages and their counter hold an id in 32
// signed bits.
inline constexpr int kLargestClientId = 2147483647;

// The client id that --id gives: decimal digits, from 1 to
// kLargestClientId; anything else is an error (std::runtime_error) that
// says so.
int ClientIdOption(const std::string& given);

struct ClientResult {
  bool added = false;
  int id = 0;
};

// With an id: updates that row (its name too) or adds it with that id.
// Without: updates the one row of that name, or adds a row with the next
// id (one more than the largest; when that passes kLargestClientId, the
// smallest one free). Several rows of the name, a name that the pages would
// read as an id given to a new row or as a row's new name, or no id left
// free are errors (std::runtime_error), and nothing is written.
ClientResult SetClient(db::Connection& connection, const ClientChange& change);

struct ClientCounter {
  int id = 0;
  std::string name;
  std::string hits;  // as the database holds it
};

// Every client, by id.
std::vector<ClientCounter> ReadCounters(db::Connection& connection);

struct ClientRef {
  int id = 0;
  std::string name;
};

// The client that an operator names on the command line: by its id when
// `given` is written in digits and a client has that id, otherwise by its
// name, as `client NAME` finds it. No such client, or several of the name,
// is an error (std::runtime_error) that says which.
ClientRef FindClient(db::Connection& connection, const std::string& given);

}  // namespace korvan_db
