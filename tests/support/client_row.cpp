#include "tests/support/client_row.h"

#include <sstream>

namespace korvan_test {

std::string ClientRow(const ClientSpec& client) {
  auto quote = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  std::string columns, values;
  if (client.leads) columns += ", Leads", values += ", 1";
  if (client.consent_text) columns += ", ConsentText", values += ", " + quote(*client.consent_text);
  if (client.lead_retention) columns += ", LeadRetention", values += ", " + std::to_string(*client.lead_retention);
  std::ostringstream sql;
  sql << "INSERT INTO kv_Client (ID, Name, Title, Disclaimer, Logo, QQLogo, StyleSheet, ShowTrade, ShowRetail"
      << columns << ") VALUES (" << client.id << ", " << quote(client.name) << ", " << quote(client.title) << ", "
      << client.disclaimer << ", " << client.logo << ", " << client.qqlogo << ", " << client.stylesheet << ", "
      << client.show_trade << ", " << client.show_retail << values << ");";
  return sql.str();
}

}  // namespace korvan_test
