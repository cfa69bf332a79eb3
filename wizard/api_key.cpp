#include "wizard/api_key.h"

#include <sodium.h>

#include <stdexcept>

namespace wizard {

namespace {

constexpr std::string_view kPrefix = "kv_";
constexpr size_t kRandomBytes = 32;
constexpr size_t kEncodedLength = 43;  // base64url of 32 bytes, unpadded

bool IsBase64UrlChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string NewApiKey() {
  if (sodium_init() < 0) throw std::runtime_error("cannot initialise libsodium");
  unsigned char bytes[kRandomBytes];
  randombytes_buf(bytes, sizeof bytes);
  char encoded[sodium_base64_ENCODED_LEN(kRandomBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(encoded, sizeof encoded, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  sodium_memzero(bytes, sizeof bytes);
  return std::string(kPrefix) + encoded;
}

bool IsWellFormedApiKey(std::string_view key) {
  if (key.size() != kPrefix.size() + kEncodedLength || key.substr(0, kPrefix.size()) != kPrefix) return false;
  for (char c : key.substr(kPrefix.size()))
    if (!IsBase64UrlChar(c)) return false;
  return true;
}

std::string ApiKeyHash(std::string_view key) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string ApiKeyStart(std::string_view key) { return std::string(key.substr(0, kPrefix.size() + 4)); }

}  // namespace wizard
