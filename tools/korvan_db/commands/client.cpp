// korvan-db client: a client row added, or changed by its name or id.
#include "db/connection.h"
#include "tools/korvan_db/clients.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/shown_text.h"

#include <iostream>

namespace korvan_db {

namespace {

using O = OptionsOf<ClientChange>;

const ArgumentsOf<ClientChange> kArguments = {
    "client",
    {
        O::Value("id", "N", "the client's id (changes that row, name included)",
                 [](ClientChange& c, const std::string& id) { c.id = ClientIdOption(id); }),
        O::Value("title", "TEXT", "the title shown above every page",
                 [](ClientChange& c, const std::string& title) { c.title = title; }),
        O::Switch("disclaimer", "", [](ClientChange& c, bool on) { c.disclaimer = on; }),
        O::Switch("logo", "", [](ClientChange& c, bool on) { c.logo = on; }),
        O::Switch("qqlogo", "", [](ClientChange& c, bool on) { c.qqlogo = on; }),
        O::Switch("stylesheet", "", [](ClientChange& c, bool on) { c.stylesheet = on; }),
        O::Switch("trade", "", [](ClientChange& c, bool on) { c.show_trade = on; }),
        O::Switch("retail", "set a flag; --no-disclaimer, --no-logo, ... clear it",
                  [](ClientChange& c, bool on) { c.show_retail = on; }),
        O::Switch("history",
                  "the accessible estimate shows the vehicle's value\n"
                  "in each period as a chart and table (--no-history)",
                  [](ClientChange& c, bool on) { c.show_history = on; }),
        O::Switch("leads",
                  "the estimate offers to have the client contact the\n"
                  "visitor, who leaves a lead (--no-leads; docs/leads.md)",
                  [](ClientChange& c, bool on) { c.leads = on; }),
        O::Value("consent-text", "\"TEXT\"",
                 "the words beside the lead form's consent box;\n"
                 "\"\" gives the program's own",
                 [](ClientChange& c, const std::string& text) { c.consent_text = text; }),
        O::Value("lead-retention", "DAYS", "the days its leads are kept (default 180)",
                 [](ClientChange& c, const std::string& days) { c.lead_retention = days; }),
        O::Value("pages", "accessible|classic", "the page set its visitors get (default classic)",
                 [](ClientChange& c, const std::string& pages) { c.pages = pages; }),
        O::Value("lang", "TAG", "the language of its pages, such as en or de-CH",
                 [](ClientChange& c, const std::string& lang) { c.lang = lang; }),
        O::Value("frame-ancestors", "\"SOURCES\"",
                 "the sites that may show its pages in a frame,\n"
                 "blank-separated: 'self', https://dealer.example,\n"
                 "https://*.dealer.example:8443, or 'none' alone;\n"
                 "\"\" clears it (framed anywhere; docs/embed.md)",
                 [](ClientChange& c, const std::string& sources) { c.frame_ancestors = sources; }),
    },
    [](ClientChange& c, const std::string& name) {
      if (!c.name.empty()) throw UsageError("client takes one name");
      c.name = name;
    },
};

int Client(const Target& target, const Args& args) {
  ClientChange change;
  ReadArguments(kArguments, args, change);
  if (change.name.empty()) throw UsageError("client needs a name");
  const std::string fault = ClientOptionFault(change);
  if (!fault.empty()) throw UsageError(Shown(fault));
  db::Connection connection;
  OpenConnection(target, connection);
  ClientResult result = SetClient(connection, change);
  CloseConnection(connection);
  std::cout << (result.added ? "added" : "updated") << " client " << result.id << " " << change.name << "\n";
  return 0;
}

}  // namespace

const Command kClientCommand = {
    "client",
    "client NAME [OPTIONS]",
    "add a client, or change the client of that name",
    SyntaxOf(kArguments),
    Client,
    nullptr,
};

}  // namespace korvan_db
