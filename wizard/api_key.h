// API keys: what korvan-db issues and what korvan-api checks, beside the
// client that a key's hash names (wizard/clients.h). A key is
// random and shown once; only its hash is stored, so a copy of the database
// gives no key away.
#pragma once

#include <string>
#include <string_view>

namespace wizard {

// A new key: "kv_" followed by 43 characters of base64url (32 random bytes
// from the system's random source). Throws std::runtime_error when no
// randomness can be had.
std::string NewApiKey();

// Whether `key` has the form NewApiKey gives.
bool IsWellFormedApiKey(std::string_view key);

// The hash that is stored for a key: SHA-256 of its bytes, in 64 lower-case
// hexadecimal digits. Keys are 256 random bits, so a fast hash suffices.
std::string ApiKeyHash(std::string_view key);

// The start of a key that lists may show to tell keys apart ("kv_" and
// four characters): too short to be of use to anyone who reads it.
std::string ApiKeyStart(std::string_view key);

}  // namespace wizard
