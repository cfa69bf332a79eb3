#include "tests/support/client_row.h"

#include "wizard/client_columns.h"

#include <stdexcept>
#include <vector>

namespace korvan_test {

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

size_t ColumnNamed(std::string_view name, bool text) {
  const size_t column = wizard::ClientColumnNamed(name);
  if (column == wizard::kClientColumnCount) throw std::invalid_argument("kv_Client has no column " + std::string(name));
  const wizard::ClientColumn& c = wizard::kClientColumns[column];
  if (text ? !wizard::HoldsText(c) : c.kind != wizard::ColumnKind::Flag)
    throw std::invalid_argument(std::string(name) + (text ? " holds no text" : " is no flag"));
  return column;
}

}  // namespace

ClientSpec::ClientSpec(int client_id, std::string client_name) {
  // Every column that every database has: empty texts and cleared flags,
  // but for the two ranges.
  for (size_t i = 0; i < wizard::kClientColumnCount; ++i) {
    const wizard::ClientColumn& column = wizard::kClientColumns[i];
    if (column.presence != wizard::Presence::Always) continue;
    if (column.kind == wizard::ColumnKind::Flag) values_[i] = "0";
    if (wizard::HoldsText(column)) values_[i] = Quoted("");
  }
  values_[wizard::ClientColumnNamed("ID")] = std::to_string(client_id);
  Text("Name", client_name);
  ShowTrade().ShowRetail();
}

ClientSpec& ClientSpec::Text(std::string_view column, const std::string& text) {
  values_[ColumnNamed(column, true)] = Quoted(text);
  return *this;
}

ClientSpec& ClientSpec::Flag(std::string_view column, bool on) {
  values_[ColumnNamed(column, false)] = on ? "1" : "0";
  return *this;
}

std::string ClientRow(const ClientSpec& client) {
  std::vector<size_t> order;
  for (const auto& [column, value] : client.Values())
    if (wizard::kClientColumns[column].kind == wizard::ColumnKind::Id) order.push_back(column);
  for (const auto& [column, value] : client.Values())
    if (wizard::HoldsText(wizard::kClientColumns[column])) order.push_back(column);
  for (const auto& [column, value] : client.Values())
    if (wizard::kClientColumns[column].kind == wizard::ColumnKind::Flag) order.push_back(column);
  std::string columns, values;
  for (size_t column : order) {
    columns += (columns.empty() ? "" : ", ") + std::string(wizard::kClientColumns[column].name);
    values += (values.empty() ? "" : ", ") + client.Values().at(column);
  }
  return "INSERT INTO kv_Client (" + columns + ") VALUES (" + values + ");";
}

}  // namespace korvan_test
