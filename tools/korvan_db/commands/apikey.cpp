// korvan-db apikey: a client's keys for korvan-api, issued, listed or
// revoked.
#include "base/text.h"
#include "db/connection.h"
#include "tools/korvan_db/api_keys.h"
#include "tools/korvan_db/commands/commands.h"
#include "tools/korvan_db/operator_connection.h"
#include "tools/korvan_db/shown_text.h"

#include <cstdio>
#include <iostream>
#include <optional>

namespace korvan_db {

namespace {

// apikey's arguments: CLIENT [--list | --revoke ID].
struct ApiKeyArgs {
  std::string client;
  bool list = false;
  std::optional<int> revoke;
};

constexpr const char kRevokeNeedsId[] = "--revoke needs the id of a key (apikey CLIENT --list gives them)";

// A key's id: decimal digits, few enough to fit an int.
int KeyId(const std::string& given) {
  const bool id =
      !given.empty() && given.size() <= 9 && given.find_first_not_of("0123456789") == std::string::npos;
  if (!id) throw UsageError(kRevokeNeedsId);
  return StrToInt(given);
}

using O = OptionsOf<ApiKeyArgs>;

const ArgumentsOf<ApiKeyArgs> kArguments = {
    "apikey",
    {
        O::Flag("list", "the client's keys: id, start, created, in use or\nrevoked",
                [](ApiKeyArgs& a, bool) { a.list = true; }),
        O::Value("revoke", "ID", "revoke the client's key ID",
                 [](ApiKeyArgs& a, const std::string& id) { a.revoke = KeyId(id); }, kRevokeNeedsId),
    },
    [](ApiKeyArgs& a, const std::string& client) {
      if (!a.client.empty()) throw UsageError("apikey takes one client");
      a.client = client;
    },
};

ApiKeyArgs ParseApiKeyArgs(const Args& args) {
  ApiKeyArgs parsed;
  ReadArguments(kArguments, args, parsed);
  if (parsed.client.empty()) throw UsageError("apikey needs a client, by id or name");
  if (parsed.list && parsed.revoke) throw UsageError("apikey lists or revokes, not both");
  return parsed;
}

std::string ClientText(const ClientRef& client) {
  return "client " + std::to_string(client.id) + " (" + ShownCut(client.name) + ")";
}

void PrintApiKeys(const ClientRef& client, const std::vector<ApiKeyEntry>& keys) {
  for (const ApiKeyEntry& k : keys)
    std::printf("%6d  %s  %s  %s\n", k.id, k.start.c_str(), k.created.c_str(),
                k.revoked.empty() ? "in use" : ("revoked " + k.revoked).c_str());
  if (keys.empty()) std::cerr << "korvan-db: " << ClientText(client) << " has no API keys\n";
}

// The key goes to standard output alone, so that a script may take it
// (KEY=$(...)); it is in no other message, and the database keeps only its
// hash: this is the one time it can be had.
int PrintIssuedKey(const ClientRef& client, const IssuedKey& issued) {
  std::cout << issued.key << "\n" << std::flush;
  if (!std::cout) {
    std::cerr << "korvan-db: key " << issued.id << " of " << ClientText(client)
              << " could not be written out; revoke it (apikey " << client.id << " --revoke " << issued.id << ")\n";
    return 1;
  }
  std::cerr << "korvan-db: issued API key " << issued.id << " for " << ClientText(client)
            << "; the key, on standard output, is shown only this once and cannot be had again: keep it now\n";
  return 0;
}

int ApiKey(const Target& target, const Args& args) {
  const ApiKeyArgs parsed = ParseApiKeyArgs(args);
  db::Connection connection;
  OpenConnection(target, connection);
  const ClientRef client = FindClient(connection, parsed.client);
  if (parsed.list) {
    std::vector<ApiKeyEntry> keys = ListApiKeys(connection, client);
    CloseConnection(connection);
    PrintApiKeys(client, keys);
    return 0;
  }
  if (parsed.revoke) {
    const std::string when = RevokeApiKey(connection, client, *parsed.revoke);
    CloseConnection(connection);
    std::cout << "revoked key " << *parsed.revoke << " of " << ClientText(client) << " at " << when << " UTC\n";
    return 0;
  }
  const IssuedKey issued = IssueApiKey(connection, client);
  CloseConnection(connection);
  return PrintIssuedKey(client, issued);
}

}  // namespace

const Command kApiKeyCommand = {
    "apikey",
    "apikey CLIENT",
    "issue an API key for korvan-api to the client (by\n"
    "id or name): the key alone on standard output,\n"
    "shown only this once (the database keeps its hash)",
    SyntaxOf(kArguments),
    ApiKey,
    nullptr,
};

}  // namespace korvan_db
