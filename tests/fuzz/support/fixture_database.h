// The site that the whole-request targets run against: a small SQLite
// database made once, Dev2.udl beside the target naming it, and the
// disclaimer of the client that asks for one.
//
// Three clients: 1 "Acme" (every flag, title "Acme & Sons <Motors>"),
// 2 "Plain" (both ranges only), 3 "O'Neil & Co" (no flag, so neither range).
// A catalogue that reaches every page and path: a young passenger car with
// mileage bands, an old one without, a motorcycle, a medium commercial
// vehicle; the latest value period is this year's month 3. And API keys:
// one in use for client 1, one for client 3, and client 2's, revoked.
#pragma once

#include <string_view>

namespace fuzz {

inline constexpr std::string_view kAcmeApiKey = "kv_AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";
inline constexpr std::string_view kONeilApiKey = "kv_ZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXp7fH1-f4CBgoM";
inline constexpr std::string_view kRevokedApiKey = "kv___79_Pv6-fj39vX08_Lx8O_u7ezr6uno5-bl5OPi4eA";

// Makes the site beside the running target, or finds it made. Several
// processes of a target may start at once (libFuzzer's -jobs), and the
// targets of one build folder share the site.
void MakeFixtureSite();

}  // namespace fuzz
