#include "wizard/clients.h"

#include "base/errors.h"
#include "base/text.h"
#include "db/connection.h"
#include "db/query.h"

namespace wizard {

namespace {

// The page options, where the row has them; an unknown page set or an
// empty language keeps the default.
void ReadPageOptions(const db::Query& query, Client& client) {
  if (query.HasField("Pages"))
    client.pages = PageSetOfName(query.AsString("Pages")).value_or(PageSet::Classic);
  if (query.HasField("Lang") && !query.IsNull("Lang")) {
    std::string lang = query.AsString("Lang");
    if (!lang.empty()) client.lang = std::move(lang);
  }
  if (query.HasField("FrameAncestors")) client.frame_ancestors = query.AsString("FrameAncestors");
  if (query.HasField("History")) client.show_history = query.AsBoolean("History");
}

// The lead options, where the row has them; a retention that is not a
// positive number keeps the default.
void ReadLeadOptions(const db::Query& query, Client& client) {
  if (query.HasField("Leads")) client.leads = query.AsBoolean("Leads");
  if (query.HasField("ConsentText")) client.consent_text = query.AsString("ConsentText");
  if (query.HasField("LeadRetention") && !query.IsNull("LeadRetention") && query.AsInteger("LeadRetention") > 0)
    client.lead_retention = query.AsInteger("LeadRetention");
}

std::optional<Client> ClientOfRow(db::Query& query) {
  query.Open();
  if (query.RecordCount() < 1) return std::nullopt;
  Client client;
  client.id = query.AsInteger("ID");
  client.name = query.AsString("Name");
  client.disclaimer = query.AsBoolean("Disclaimer");
  client.logo = query.AsBoolean("Logo");
  client.publisher_logo = query.AsBoolean("QQLogo");
  client.style_sheet = query.AsBoolean("StyleSheet");
  client.title = query.AsString("Title");
  client.show_trade = query.AsBoolean("ShowTrade");
  client.show_retail = query.AsBoolean("ShowRetail");
  ReadPageOptions(query, client);
  ReadLeadOptions(query, client);
  return client;
}

}  // namespace

std::optional<PageSet> PageSetOfName(std::string_view name) {
  if (name == "classic") return PageSet::Classic;
  if (name == "accessible") return PageSet::Accessible;
  return std::nullopt;
}

std::string ConsentTextOf(const Client& client) {
  return client.consent_text.empty() ? kDefaultConsentText : client.consent_text;
}

const char* NameOfPageSet(PageSet pages) { return pages == PageSet::Accessible ? "accessible" : "classic"; }

std::optional<int32_t> ClientIdOfText(std::string_view client_text) {
  const int32_t id = StrToIntDef(client_text, -1);
  if (id == -1) return std::nullopt;
  return id;
}

std::optional<Client> FindClient(db::Connection& connection, const std::string& client_text) {
  db::Query query(connection);
  if (const std::optional<int32_t> id = ClientIdOfText(client_text)) {
    query.SetStatement(db::Statement::ClientById);
    query.AddInteger(*id);
  } else {
    query.SetStatement(db::Statement::ClientByName);
    query.AddText(client_text);
  }
  return ClientOfRow(query);
}

std::optional<Client> ClientOfKeyHash(db::Connection& connection, std::string key_hash) {
  db::Query query(connection);
  query.SetStatement(db::Statement::ClientOfApiKey);
  query.AddText(std::move(key_hash));
  query.Open();
  if (query.RecordCount() < 1) return std::nullopt;
  Client client;
  client.id = query.AsInteger("ID");
  client.show_trade = query.AsBoolean("ShowTrade");
  client.show_retail = query.AsBoolean("ShowRetail");
  return client;
}

namespace {

// Runs `count` with the counter procedure of the channel. The new program
// may run before korvan-db upgrade has: a partner still gets its estimate,
// counted by KV_UpdateCounter, without its channel.
template <class Count>
void CountOn(Channel channel, const Count& count) {
  if (channel == Channel::Pages) return count("KV_UpdateCounter");
  try {
    count("KV_UpdateCounterApi");
  } catch (const DatabaseError& error) {
    if (error.category() != DatabaseError::Category::MissingObject ||
        std::string(error.what()).find("KV_UpdateCounterApi") == std::string::npos)
      throw;
    count("KV_UpdateCounter");
  }
}

}  // namespace

void CountHit(db::Connection& connection, int32_t client_id, Channel channel) {
  CountOn(channel, [&](const char* procedure) {
    db::Query query(connection);
    query.SetProcedure(procedure);
    query.AddInteger(client_id);
    query.ExecSQL();
  });
}

void CountHits(db::Connection& connection, int32_t client_id, int hits, Channel channel) {
  if (hits <= 0) return;
  CountOn(channel, [&](const char* procedure) {
    db::Query query(connection);
    query.SetProcedure(procedure);
    query.AddInteger(client_id);
    query.ExecSQLTimes(hits);
  });
}

}  // namespace wizard
