#include "tools/korvan_db/report.h"

#include "base/errors.h"
#include "base/text.h"
#include "db/operator_sql.h"
#include "db/query.h"
#include "tools/korvan_db/shown_text.h"
#include "tools/korvan_db/utc_clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace korvan_db {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  int y, m, d;
};

Civil CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

long DayNumber(const std::string& date) {
  return DaysFromCivil(std::stoi(date.substr(0, 4)), std::stoi(date.substr(5, 2)), std::stoi(date.substr(8, 2)));
}

std::string DateText(long day) {
  Civil c = CivilFromDays(day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.y, c.m, c.d);
  return text;
}

// The period a day falls in: the day itself, its ISO week, or its month.
std::string PeriodOf(long day, Grouping by) {
  if (by == Grouping::Day) return DateText(day);
  if (by == Grouping::Month) return DateText(day).substr(0, 7);
  const long weekday = ((day % 7) + 7 + 3) % 7;  // Monday 0; 1970-01-01 was a Thursday
  const long thursday = day - weekday + 3;
  const int year = CivilFromDays(thursday).y;
  const long week = (thursday - DaysFromCivil(year, 1, 1)) / 7 + 1;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-W%02ld", year, week);
  return text;
}

long long Median(std::vector<long long> values) {
  if (values.empty()) return 0;
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

const char* GroupingName(Grouping by) {
  return by == Grouping::Day ? "day" : by == Grouping::Week ? "week" : "month";
}

// Each client's first day with a hit, up to `to`.
std::map<int, long> FirstHitDays(db::Query& query, const db::OperatorSql& dialect, const std::string& to) {
  query.SetSql("SELECT ClientID, min(Day) AS First FROM kv_HitDay WHERE Day <= " + dialect.Mark(1) +
               " GROUP BY ClientID");
  query.AddText(to);
  query.Open();
  std::map<int, long> first;
  for (; !query.Eof(); query.Next()) first[query.AsInteger("ClientID")] = DayNumber(query.AsString("First"));
  query.Close();
  return first;
}

// Each client's hits through korvan-api per period, where the database
// tells them apart. Read last: on a database made before kv_ApiHitDay the
// query fails, and the report goes on without the channel.
bool ReadApiHits(db::Query& query, const db::OperatorSql& dialect, Report& report,
                 const std::map<int, size_t>& client_index, const std::map<std::string, size_t>& period_index) {
  query.SetSql("SELECT ClientID, Day, Hits FROM kv_ApiHitDay WHERE Day >= " + dialect.Mark(1) + " AND Day <= " +
               dialect.Mark(2));
  query.AddText(report.options.from);
  query.AddText(report.options.to);
  try {
    query.Open();
  } catch (const DatabaseError& error) {
    if (error.category() != DatabaseError::Category::MissingObject) throw;
    return false;
  }
  for (; !query.Eof(); query.Next()) {
    auto client = client_index.find(query.AsInteger("ClientID"));
    if (client == client_index.end()) continue;
    ClientHits& hits = report.clients[client->second];
    const long long api = std::stoll(query.AsString("Hits"));
    hits.api_hits[period_index.at(PeriodOf(DayNumber(query.AsString("Day")), report.options.by))] += api;
    hits.api_total += api;
  }
  query.Close();
  return true;
}

}  // namespace

std::string ApiShareText(const Report& report, const ClientHits& client) {
  if (!report.channel_known || client.total <= 0) return "";
  const long long percent = (client.api_total * 100 + client.total / 2) / client.total;
  if (percent == 0 && client.api_total > 0) return "API <1 %";
  if (percent == 100 && client.api_total < client.total) return "API >99 %";
  return "API " + std::to_string(percent) + " %";
}

std::string TodayUtc() { return UtcNow("%Y-%m-%d"); }

std::string MonthStartBefore(const std::string& day, int back) {
  int months = std::stoi(day.substr(0, 4)) * 12 + std::stoi(day.substr(5, 2)) - 1 - back;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-01", months / 12, months % 12 + 1);
  return text;
}

bool IsDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  const int m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
  if (m < 1 || m > 12 || d < 1) return false;
  return DateText(DayNumber(text)) == text;  // no 31 April
}

Report ReadReport(db::Connection& connection, const ReportOptions& options) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
  Report report;
  report.options = options;
  const long first = DayNumber(options.from), last = DayNumber(options.to);
  if (last < first) throw std::runtime_error("the period ends (" + options.to + ") before it begins (" + options.from + ")");
  std::map<std::string, size_t> period_index;
  for (long day = first; day <= last; ++day) {
    std::string period = PeriodOf(day, options.by);
    if (period_index.emplace(period, report.periods.size()).second) report.periods.push_back(period);
  }

  db::Query query(connection);
  query.SetSql("SELECT ID, Name FROM kv_Client ORDER BY ID");
  query.Open();
  std::map<int, size_t> client_index;
  for (; !query.Eof(); query.Next()) {
    ClientHits client;
    client.id = query.AsInteger("ID");
    client.name = query.AsString("Name");
    client.hits.assign(report.periods.size(), 0);
    client.api_hits.assign(report.periods.size(), 0);
    client.spike_days.assign(report.periods.size(), 0);
    client_index[client.id] = report.clients.size();
    report.clients.push_back(std::move(client));
  }
  query.Close();

  std::vector<std::map<long, long long>> days(report.clients.size());
  query.SetSql("SELECT ClientID, Day, Hits FROM kv_HitDay WHERE Day >= " + dialect.Mark(1) + " AND Day <= " +
               dialect.Mark(2) + " ORDER BY ClientID, Day");
  query.AddText(options.from);
  query.AddText(options.to);
  try {
    query.Open();
  } catch (const DatabaseError& error) {
    if (error.category() != DatabaseError::Category::MissingObject) throw;
    throw std::runtime_error(std::string("the database keeps no hit history yet (") + error.what() +
                             "); korvan-db upgrade adds it, and the hits from then on are counted by day");
  }
  for (; !query.Eof(); query.Next()) {
    auto client = client_index.find(query.AsInteger("ClientID"));
    if (client == client_index.end()) continue;  // a client since removed
    days[client->second][DayNumber(query.AsString("Day"))] += std::stoll(query.AsString("Hits"));
  }
  query.Close();
  const std::map<int, long> first_hits = FirstHitDays(query, dialect, options.to);

  for (size_t c = 0; c < report.clients.size(); ++c) {
    ClientHits& client = report.clients[c];
    // The client's usual day counts from its first hit, or from the
    // period's start when it had hits before.
    const auto first_hit = first_hits.find(client.id);
    const long since = first_hit == first_hits.end() ? last + 1 : std::max(first, first_hit->second);
    std::vector<long long> daily(static_cast<size_t>(last - since + 1), 0);
    for (const auto& [day, hits] : days[c]) daily[static_cast<size_t>(day - since)] = hits;
    client.median_day = Median(daily);
    const long long threshold = std::max(kSpikeFloor, kSpikeFactor * client.median_day + 1);
    for (const auto& [day, hits] : days[c]) {
      const size_t period = period_index[PeriodOf(day, options.by)];
      client.hits[period] += hits;
      client.total += hits;
      if (hits >= threshold) {
        ++client.spike_days[period];
        client.spikes.emplace_back(DateText(day), hits);
      }
    }
  }
  report.channel_known = ReadApiHits(query, dialect, report, client_index, period_index);
  return report;
}

ClientHits AllClients(const Report& report) {
  ClientHits all;
  all.name = "All clients";
  all.hits.assign(report.periods.size(), 0);
  all.api_hits.assign(report.periods.size(), 0);
  all.spike_days.assign(report.periods.size(), 0);
  for (const ClientHits& client : report.clients) {
    for (size_t p = 0; p < client.hits.size(); ++p) {
      all.hits[p] += client.hits[p];
      all.api_hits[p] += client.api_hits[p];
    }
    all.total += client.total;
    all.api_total += client.api_total;
  }
  return all;
}

namespace {

constexpr const char kChannelUnknown[] =
    "The API's share is unknown: this database does not tell the hits made through korvan-api apart "
    "(korvan-db upgrade adds that, for the hits from then on).";

// A client's lines of the text report, under its heading: one per period,
// its total and its unusual days.
std::string TextLines(const Report& report, const ClientHits& client) {
  std::string out;
  char line[128];
  for (size_t p = 0; p < report.periods.size(); ++p) {
    std::snprintf(line, sizeof line, "  %-10s  %10lld", report.periods[p].c_str(), client.hits[p]);
    out += line;
    if (client.spike_days[p]) out += "  ! " + std::to_string(client.spike_days[p]) + " unusual day(s)";
    out += "\n";
  }
  std::snprintf(line, sizeof line, "  %-10s  %10lld", "total", client.total);
  out += line;
  const std::string share = ApiShareText(report, client);
  out += (share.empty() ? "" : "  " + share) + "\n";
  for (const auto& [day, hits] : client.spikes)
    out += "  ! " + day + ": " + std::to_string(hits) + " hits, against a usual day of " +
           std::to_string(client.median_day) + "\n";
  return out;
}

// A client's rows of the CSV report, each beginning with `who`.
std::string CsvRows(const Report& report, const ClientHits& client, const std::string& who) {
  std::string out;
  for (size_t p = 0; p < report.periods.size(); ++p)
    out += who + report.periods[p] + "," + std::to_string(client.hits[p]) + "," +
           (client.spike_days[p] ? std::to_string(client.spike_days[p]) : "") + "\r\n";
  return out + who + "total," + std::to_string(client.total) + "," +
         (client.spikes.empty() ? "" : std::to_string(client.spikes.size())) + "\r\n";
}

}  // namespace

std::string ReportText(const Report& report) {
  std::string out = "Hits by " + std::string(GroupingName(report.options.by)) + ", " + report.options.from + " to " +
                    report.options.to + " (UTC)\n";
  if (!report.channel_known) out += std::string(kChannelUnknown) + "\n";
  for (const ClientHits& client : report.clients)
    out += "\n" + std::to_string(client.id) + "  " + ShownCut(client.name) + "\n" + TextLines(report, client);
  const ClientHits all = AllClients(report);
  return out + "\n" + all.name + "\n" + TextLines(report, all);
}

std::string ReportCsv(const Report& report) {
  std::string out = "ID,Client,Period,Hits,Unusual days\r\n";
  for (const ClientHits& client : report.clients)
    out += CsvRows(report, client, std::to_string(client.id) + "," + CsvTextField(client.name) + ",");
  // The total has no ID: no client row is it.
  const ClientHits all = AllClients(report);
  return out + CsvRows(report, all, "," + all.name + ",");
}

namespace {

// One client's bars, as inline SVG: a bar per period, red where the period
// holds an unusual day; the scale's top and the first and last period
// written beside it.
std::string ChartSvg(const Report& report, const ClientHits& client) {
  const int width = 720, height = 180, left = 56, bottom = 24, top = 12;
  const size_t n = std::max<size_t>(report.periods.size(), 1);
  long long most = 1;
  for (long long hits : client.hits) most = std::max(most, hits);
  const double slot = static_cast<double>(width - left - 8) / static_cast<double>(n);
  const double plot = height - bottom - top;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) + "\" height=\"" +
                    std::to_string(height) + "\" role=\"img\" aria-label=\"Hits of " +
                    HtmlEscape(ShownCut(client.name)) + "\">\n";
  char element[512];
  std::snprintf(element, sizeof element,
                "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#999\"/>\n"
                "<text x=\"%d\" y=\"%d\" text-anchor=\"end\" font-size=\"11\">%lld</text>\n"
                "<text x=\"%d\" y=\"%d\" text-anchor=\"end\" font-size=\"11\">0</text>\n",
                left, height - bottom, width - 8, height - bottom, left - 6, top + 10, most, left - 6, height - bottom);
  svg += element;
  for (size_t p = 0; p < client.hits.size(); ++p) {
    const double h = plot * static_cast<double>(client.hits[p]) / static_cast<double>(most);
    const double x = left + slot * static_cast<double>(p) + slot * 0.1;
    std::snprintf(element, sizeof element,
                  "<rect class=\"bar%s\" x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\">"
                  "<title>%s: %lld</title></rect>\n",
                  client.spike_days[p] ? " unusual" : "", x, height - bottom - h, std::max(slot * 0.8, 0.5), h,
                  client.spike_days[p] ? "#c0392b" : "#2e86ab", report.periods[p].c_str(), client.hits[p]);
    svg += element;
  }
  if (!report.periods.empty()) {
    std::snprintf(element, sizeof element,
                  "<text x=\"%d\" y=\"%d\" font-size=\"11\">%s</text>\n"
                  "<text x=\"%d\" y=\"%d\" text-anchor=\"end\" font-size=\"11\">%s</text>\n",
                  left, height - 6, report.periods.front().c_str(), width - 8, height - 6,
                  report.periods.back().c_str());
    svg += element;
  }
  return svg + "</svg>\n";
}

// A client's section of the page under `heading` (HTML): its chart, its
// table of periods and its unusual days.
std::string HtmlSection(const Report& report, const ClientHits& client, const std::string& heading) {
  const std::string share = ApiShareText(report, client);
  const bool api_column = report.channel_known;
  std::string out = "<section>\n<h2>" + heading + ": " + std::to_string(client.total) + " hits" +
                    (share.empty() ? "" : ", <span class=\"api-share\">" + HtmlEscape(share) + "</span>") +
                    "</h2>\n" + ChartSvg(report, client) + "<table>\n<tr><th>Period</th><th>Hits</th>" +
                    (api_column ? "<th>API</th>" : "") + "</tr>\n";
  for (size_t p = 0; p < report.periods.size(); ++p)
    out += std::string("<tr") + (client.spike_days[p] ? " class=\"unusual\"" : "") + "><td>" +
           HtmlEscape(report.periods[p]) + "</td><td>" + std::to_string(client.hits[p]) + "</td>" +
           (api_column ? "<td>" + std::to_string(client.api_hits[p]) + "</td>" : "") + "</tr>\n";
  out += "<tr><th>Total</th><th>" + std::to_string(client.total) + "</th>" +
         (api_column ? "<th>" + std::to_string(client.api_total) + "</th>" : "") + "</tr>\n</table>\n";
  if (!client.spikes.empty()) {
    out += "<p class=\"note\">Unusual days (a usual day: " + std::to_string(client.median_day) + " hits): ";
    for (size_t i = 0; i < client.spikes.size(); ++i)
      out += (i ? ", " : "") + client.spikes[i].first + " (" + std::to_string(client.spikes[i].second) + ")";
    out += "</p>\n";
  }
  return out + "</section>\n";
}

}  // namespace

std::string ReportHtml(const Report& report) {
  const std::string title = "Hits by " + std::string(GroupingName(report.options.by)) + ", " + report.options.from +
                            " to " + report.options.to;
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + HtmlEscape(title) +
      "</title>\n<style>\n"
      "body { font-family: \"DejaVu Sans\", Verdana, sans-serif; margin: 24px; color: #1c2b33; }\n"
      "section { display: flex; flex-wrap: wrap; gap: 24px; align-items: flex-start; margin-bottom: 32px; }\n"
      "h2 { font-size: 17px; margin: 0 0 8px; width: 100%; }\n"
      "table { border-collapse: collapse; font-size: 12px; }\n"
      "td, th { padding: 2px 10px; text-align: right; border-bottom: 1px solid #ddd; }\n"
      "th:first-child, td:first-child { text-align: left; }\n"
      "tr.unusual td { color: #c0392b; font-weight: bold; }\n"
      ".note { font-size: 12px; color: #555; }\n"
      "</style>\n</head>\n<body>\n<h1>" + HtmlEscape(title) + " (UTC)</h1>\n"
      "<p class=\"note\">Red: a period with a day of at least " + std::to_string(kSpikeFloor) + " hits and more than " +
      std::to_string(kSpikeFactor) + " times the client's median day.</p>\n" +
      (report.channel_known ? "<p class=\"note\">API: the estimates asked for through korvan-api, and their share of all.</p>\n"
                            : "<p class=\"note channel-unknown\">" + HtmlEscape(kChannelUnknown) + "</p>\n");
  for (const ClientHits& client : report.clients)
    out += HtmlSection(report, client, std::to_string(client.id) + " " + HtmlEscape(ShownCut(client.name)));
  const ClientHits all = AllClients(report);
  return out + HtmlSection(report, all, HtmlEscape(all.name)) + "</body>\n</html>\n";
}

}  // namespace korvan_db
