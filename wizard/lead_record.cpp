#include "wizard/lead_record.h"

#include <nlohmann/json.hpp>
#include <sys/random.h>

#include <cerrno>
#include <stdexcept>

namespace wizard {

namespace {

constexpr std::string_view kRefAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";  // 32: five bits a character
constexpr size_t kRefLength = 10;

}  // namespace

void LeadRandomBytes(unsigned char* bytes, size_t size) {
  for (size_t got = 0; got < size;) {
    const ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("no random bytes to be had");
    }
    got += static_cast<size_t>(n);
  }
}

std::string NewLeadRef() {
  unsigned char bytes[kRefLength];
  LeadRandomBytes(bytes, sizeof bytes);
  std::string ref;
  for (unsigned char byte : bytes) ref += kRefAlphabet[byte % kRefAlphabet.size()];
  return ref;
}

bool IsLeadRef(std::string_view text) {
  return text.size() == kRefLength && text.find_first_not_of(kRefAlphabet) == std::string_view::npos;
}

std::string LeadContactDocument(const LeadContact& contact) {
  const nlohmann::json document = {{"name", contact.name},   {"email", contact.email},
                                   {"phone", contact.phone}, {"vin", contact.vin},
                                   {"comment", contact.comment}, {"contact", contact.contact}};
  return document.dump();
}

std::optional<LeadContact> LeadContactOfDocument(std::string_view document) {
  const nlohmann::json parsed = nlohmann::json::parse(document, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  auto text = [&](const char* member) {
    auto found = parsed.find(member);
    return found != parsed.end() && found->is_string() ? found->get<std::string>() : std::string();
  };
  return LeadContact{text("name"), text("email"), text("phone"), text("vin"), text("comment"), text("contact")};
}

}  // namespace wizard
