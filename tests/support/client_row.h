// A client of a test's site, as a row of kv_Client: the fields a test
// names, and for the rest a plain client that shows both ranges and
// nothing else (no title, disclaimer, logos or style sheet). Each setter
// is named after its column and chains:
//
//   ClientRow(ClientSpec(1, "Plain"))
//   ClientRow(ClientSpec(2, "Careful").Title("Careful Motors").Disclaimer())
//   ClientRow(ClientSpec(3, "TradeOnly").ShowRetail(false))
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace korvan_test {

struct ClientSpec {
  ClientSpec(int client_id, std::string client_name) : id(client_id), name(std::move(client_name)) {}

  ClientSpec& Title(std::string text) {
    title = std::move(text);
    return *this;
  }
  ClientSpec& Disclaimer(bool on = true) { return Set(disclaimer, on); }
  ClientSpec& Logo(bool on = true) { return Set(logo, on); }
  ClientSpec& QQLogo(bool on = true) { return Set(qqlogo, on); }
  ClientSpec& StyleSheet(bool on = true) { return Set(stylesheet, on); }
  ClientSpec& ShowTrade(bool on = true) { return Set(show_trade, on); }
  ClientSpec& ShowRetail(bool on = true) { return Set(show_retail, on); }
  // The lead options: written only when set, so that a row of a database
  // made before them can still be built.
  ClientSpec& Leads(bool on = true) { return Set(leads, on); }
  ClientSpec& ConsentText(std::string text) {
    consent_text = std::move(text);
    return *this;
  }
  ClientSpec& LeadRetention(int days) {
    lead_retention = days;
    return *this;
  }

  int id;
  std::string name;
  std::string title;
  bool disclaimer = false, logo = false, qqlogo = false, stylesheet = false;
  bool show_trade = true, show_retail = true;
  bool leads = false;
  std::optional<std::string> consent_text;
  std::optional<int> lead_retention;

 private:
  ClientSpec& Set(bool& flag, bool on) {
    flag = on;
    return *this;
  }
};

// The INSERT of the client's row (ID, Name, Title and the six flags, and
// the lead options that are set), its texts quoted for SQL.
std::string ClientRow(const ClientSpec& client);

}  // namespace korvan_test
