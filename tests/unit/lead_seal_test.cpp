// The sealing of leads: a sealed text opens with its own pair alone, and
// the secret key's file reads back only when it is whole and its keys are
// one pair.
#include "wizard/lead_seal.h"
#include "wizard/leads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using wizard::LeadKeyPair;

// Two independent pairs let one sealed text be tried with the right key and with a wrong one.
// Opening reports failure as an empty optional, so each refusal below compares with std::nullopt
// and expects no exception.
TEST(LeadSeal, ASealedTextOpensWithItsOwnPairAlone) {
  const LeadKeyPair pair = wizard::NewLeadKeyPair(), other = wizard::NewLeadKeyPair();
  const std::string plain = "{\"email\":\"thandi@example.co.za\"}";
  const std::string sealed = wizard::SealForLeadKey(plain, pair.public_key);
  EXPECT_EQ(sealed.find("thandi"), std::string::npos);
  EXPECT_EQ(wizard::OpenWithLeadKey(sealed, pair), plain);
  EXPECT_EQ(wizard::OpenWithLeadKey(sealed, other), std::nullopt);
  // Sealing again gives another box: the same details make no pattern.
  EXPECT_NE(wizard::SealForLeadKey(plain, pair.public_key), sealed);
  // The swap must really change the character, so an 'A' becomes 'B' and anything else becomes
  // 'A'. Both letters belong to the base64 alphabet, so the text still decodes and the refusal has
  // to come from opening the box. The "not base64!" case below covers text that fails earlier, at
  // decoding.
  std::string damaged = sealed;
  damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
  EXPECT_EQ(wizard::OpenWithLeadKey(damaged, pair), std::nullopt);
  EXPECT_EQ(wizard::OpenWithLeadKey("not base64!", pair), std::nullopt);
}

TEST(LeadSeal, APublicKeyThatIsNoneIsRefusedWithoutQuotingIt) {
  try {
    // Sealing throws on a bad key, whereas opening returns an empty optional.
    wizard::SealForLeadKey("secret text", "c2hvcnQ=");
    FAIL() << "sealed with a key that is none";
  } catch (const std::runtime_error& error) {
    // The search leaves out the trailing '=', so a message that quotes the key without its padding
    // fails too.
    EXPECT_EQ(std::string(error.what()).find("c2hvcnQ"), std::string::npos);
    EXPECT_EQ(std::string(error.what()).find("secret text"), std::string::npos);
  }
}

TEST(LeadSeal, TheSecretKeyFileReadsBackOnlyWhole) {
  const wizard::LeadSecretKeyFile file{7, wizard::NewLeadKeyPair()};
  const std::string text = wizard::LeadSecretKeyFileText(file);
  EXPECT_TRUE(wizard::LooksLikeLeadSecretKeyFile(text));
  const auto read = wizard::ReadLeadSecretKeyFile(text);
  // The assertion ends the test here if nothing was read, before the lines below dereference the
  // optional.
  ASSERT_TRUE(read);
  EXPECT_EQ(read->key_id, 7);
  EXPECT_EQ(read->pair.public_key, file.pair.public_key);
  EXPECT_EQ(read->pair.secret_key, file.pair.secret_key);

  const LeadKeyPair other = wizard::NewLeadKeyPair();
  // Several cases build the file's text anew because replace edits its string in place. Offsets
  // found in text still fit, as both come from the same file value. In the last case each key is
  // well formed and only their mismatch can be refused.
  struct Case {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"another header", "korvan lead secret key v2\n" + text.substr(text.find('\n') + 1)},
      {"no id", wizard::LeadSecretKeyFileText(file).replace(text.find("key 7"), 5, "key ")},
      {"an id not in digits", wizard::LeadSecretKeyFileText(file).replace(text.find("key 7"), 5, "key x")},
      {"cut short", text.substr(0, text.find("secret "))},
      {"keys of two pairs", wizard::LeadSecretKeyFileText({7, {file.pair.public_key, other.secret_key}})},
  };
  for (const Case& c : cases) EXPECT_FALSE(wizard::ReadLeadSecretKeyFile(c.text)) << c.why;
}

TEST(LeadSeal, TheContactDocumentReadsBackAsWritten) {
  // The values hold quotes, angle brackets, a non-ASCII letter and a CR LF, which a document with
  // faulty escaping would alter or fail to read back.
  const wizard::LeadContact contact{"Zoë \"Z\" <O'Brien>", "z@example.com", "+27 82 555 0199", "WVWZZZ1JZ3W386752",
                                    "Line one\r\nLine two", "phone"};
  const auto read = wizard::LeadContactOfDocument(wizard::LeadContactDocument(contact));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name, contact.name);
  EXPECT_EQ(read->email, contact.email);
  EXPECT_EQ(read->phone, contact.phone);
  EXPECT_EQ(read->vin, contact.vin);
  EXPECT_EQ(read->comment, contact.comment);
  EXPECT_EQ(read->contact, contact.contact);
  EXPECT_FALSE(wizard::LeadContactOfDocument("not json"));
}

TEST(LeadRef, ARefIsTenCharactersOfTheUnambiguousAlphabet) {
  // One ref could lack a forbidden character by luck; 200 refs of ten give 2000 characters to
  // check.
  for (int i = 0; i < 200; ++i) {
    const std::string ref = wizard::NewLeadRef();
    EXPECT_TRUE(wizard::IsLeadRef(ref)) << ref;
    EXPECT_EQ(ref.find_first_of("01IO"), std::string::npos) << ref;
  }
  // Nine characters fail on length; the next ref has ten and fails on its final O.
  EXPECT_FALSE(wizard::IsLeadRef("ABCDEFGHJ"));
  EXPECT_FALSE(wizard::IsLeadRef("ABCDEFGHJO"));
}

}  // namespace
