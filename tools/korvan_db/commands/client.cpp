// korvan-db client: a client row added, or changed by its name or id.
#include "db/connection.h"
#include "tools/korvan_db/clients.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/shown_text.h"

#include <iostream>

namespace korvan_db {

namespace {

int Client(const Target& target, const Args& args) {
  ClientChange change;
  struct Flag {
    const char* name;
    std::optional<bool> ClientChange::*field;
  };
  const Flag flags[] = {
      {"disclaimer", &ClientChange::disclaimer}, {"logo", &ClientChange::logo},
      {"qqlogo", &ClientChange::qqlogo},         {"stylesheet", &ClientChange::stylesheet},
      {"trade", &ClientChange::show_trade},      {"retail", &ClientChange::show_retail},
      {"history", &ClientChange::show_history},
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      return args[++i];
    };
    if (arg == "--id") {
      change.id = ClientIdOption(value());
      continue;
    }
    if (arg == "--title") {
      change.title = value();
      continue;
    }
    if (arg == "--pages" || arg == "--lang" || arg == "--frame-ancestors") {
      std::optional<std::string> ClientChange::*option = arg == "--pages"  ? &ClientChange::pages
                                                         : arg == "--lang" ? &ClientChange::lang
                                                                           : &ClientChange::frame_ancestors;
      change.*option = value();
      continue;
    }
    bool matched = false;
    for (const Flag& f : flags) {
      if (arg == std::string("--") + f.name) change.*(f.field) = true, matched = true;
      if (arg == std::string("--no-") + f.name) change.*(f.field) = false, matched = true;
    }
    if (matched) continue;
    if (arg.rfind("--", 0) == 0) throw UsageError("client has no option " + arg);
    if (!change.name.empty()) throw UsageError("client takes one name");
    change.name = arg;
  }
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
    "  client NAME [OPTIONS]      add a client, or change the client of that name\n"
    "      --id N                 the client's id (changes that row, name included)\n"
    "      --title TEXT           the title shown above every page\n"
    "      --disclaimer, --logo, --qqlogo, --stylesheet, --trade, --retail\n"
    "                             set a flag; --no-disclaimer, --no-logo, ... clear it\n"
    "      --history              the accessible estimate shows the vehicle's value\n"
    "                             in each period as a chart and table (--no-history)\n"
    "      --pages accessible|classic\n"
    "                             the page set its visitors get (default classic)\n"
    "      --lang TAG             the language of its pages, such as en or de-CH\n"
    "      --frame-ancestors \"SOURCES\"\n"
    "                             the sites that may show its pages in a frame,\n"
    "                             blank-separated: 'self', https://dealer.example,\n"
    "                             https://*.dealer.example:8443, or 'none' alone;\n"
    "                             \"\" clears it (framed anywhere; docs/embed.md)\n",
    Client,
    nullptr,
};

}  // namespace korvan_db
