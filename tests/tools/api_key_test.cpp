// The key functions that korvan-db issues keys with and korvan-api checks
// them by: the form of a key, its stored hash, its shown start.
#include "wizard/api_key.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace wizard;

const std::string kBody43 = "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_abcde";  // 43 base64url characters

TEST(ApiKey, FormTellsKeysFromOtherText) {
  ASSERT_EQ(kBody43.size(), 43u);
  const struct {
    std::string text;
    bool well_formed;
  } cases[] = {
      {"kv_" + kBody43, true},
      {"kv_" + std::string(43, '-'), true},
      {"kv_" + std::string(43, '_'), true},
      {"", false},
      {"kv_", false},
      {"kv_" + kBody43.substr(1), false},           // 42 characters
      {"kv_" + kBody43 + "A", false},               // 44
      {"KV_" + kBody43, false},                     // the prefix is small letters
      {"kv-" + kBody43, false},
      {"xkv_" + kBody43.substr(1), false},
      {"kv_" + kBody43.substr(1) + "=", false},     // padding
      {"kv_" + kBody43.substr(1) + "+", false},     // standard base64, not base64url
      {"kv_" + kBody43.substr(1) + "/", false},
      {"kv_" + kBody43.substr(1) + " ", false},
      {"kv_" + kBody43 + "\n", false},
      {" kv_" + kBody43.substr(1), false},
      {"kv_" + kBody43.substr(0, 20) + std::string(1, '\0') + kBody43.substr(21), false},
      {"kv_" + kBody43.substr(1) + "\xc3", false},  // a byte past ASCII
      {"Bearer kv_" + kBody43, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsWellFormedApiKey(c.text), c.well_formed) << "'" << c.text << "' (" << c.text.size() << " bytes)";
}

TEST(ApiKey, HashIsTheHexSha256OfTheKeysBytes) {
  EXPECT_EQ(ApiKeyHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ApiKeyHash(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Every byte counts, a NUL among them.
  EXPECT_NE(ApiKeyHash(std::string("ab\0c", 4)), ApiKeyHash("abc"));
}

TEST(ApiKey, NewKeysAreWellFormedAndDiffer) {
  std::set<std::string> keys;
  for (int i = 0; i < 2; ++i) {
    const std::string key = NewApiKey();
    EXPECT_TRUE(IsWellFormedApiKey(key)) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 2u);
}

TEST(ApiKey, StartIsThePrefixAndFourCharacters) {
  EXPECT_EQ(ApiKeyStart("kv_" + kBody43), "kv_AbCd");
  const std::string key = NewApiKey();
  EXPECT_EQ(ApiKeyStart(key), key.substr(0, 7));
}

}  // namespace
