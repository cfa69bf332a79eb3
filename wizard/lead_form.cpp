#include "wizard/lead_form.h"

#include "base/utf8.h"

#include <cctype>
#include <optional>

namespace wizard {

namespace {

namespace f = lead_field;

// What a text holds, read by code points: whether it is well-formed UTF-8,
// how many characters, and whether any is a control character (C0, DEL,
// C1, and the line and paragraph separators), the line ends and the tab
// aside where `lines` allows them.
struct TextShape {
  bool well_formed = true;
  size_t characters = 0;
  bool control = false;
};

TextShape ShapeOf(std::string_view text, bool lines) {
  TextShape shape;
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceLength(text, i);
    if (length == 0) {
      shape.well_formed = false;
      return shape;
    }
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool line_end = c == '\n' || c == '\r' || c == '\t';
    if ((c < 0x20 && !(lines && line_end)) || c == 0x7F) shape.control = true;
    if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) shape.control = true;  // U+0080..U+009F
    if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") shape.control = true;
    ++shape.characters;
    i += length;
  }
  return shape;
}

// The problem of a text's shape, or nothing: the fault common to every
// field, told before the field's own rule.
std::optional<std::string> ShapeProblem(std::string_view text, bool lines, size_t max, const char* what) {
  const TextShape shape = ShapeOf(text, lines);
  if (!shape.well_formed) return std::string("The ") + what + " holds characters that cannot be read.";
  if (shape.control)
    return std::string("The ") + what + (lines ? " holds a control character." : " must be one line, without control characters.");
  if (shape.characters > max)
    return std::string("The ") + what + " may be at most " + std::to_string(max) + " characters long.";
  return std::nullopt;
}

bool IsAsciiAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

bool IsLocalPartChar(char c) {
  return IsAsciiAlnum(c) || std::string_view("!#$%&'*+/=?^_`{|}~.-").find(c) != std::string_view::npos;
}

// A label of a domain name: letters, digits and inner hyphens, 1 to 63.
bool IsDomainLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (char c : label)
    if (!IsAsciiAlnum(c) && c != '-') return false;
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

size_t DigitsIn(std::string_view text) {
  size_t digits = 0;
  for (char c : text) digits += std::isdigit(static_cast<unsigned char>(c)) ? 1 : 0;
  return digits;
}

// The rule of each field past its shape; nothing when it keeps it.
std::optional<std::string> EmailProblem(const std::string& email) {
  if (!IsLeadEmail(email)) return "Give an email address of the form name@example.com.";
  return std::nullopt;
}

std::optional<std::string> PhoneProblem(const std::string& phone) {
  if (!IsLeadPhone(phone))
    return "Give a phone number of 7 to 15 digits; blanks and the signs + ( ) - may stand between them.";
  return std::nullopt;
}

std::optional<std::string> KilometresProblem(const std::string& kilometres) {
  std::string digits;
  for (char c : kilometres)
    if (c != ' ') digits += c;
  if (digits.empty() || DigitsIn(digits) != digits.size() || digits.size() > kMaxLeadKilometresDigits)
    return "Give the kilometres in digits alone, at most " + std::to_string(kMaxLeadKilometresDigits) + " of them.";
  return std::nullopt;
}

std::optional<std::string> VinProblem(const std::string& vin) {
  for (char c : vin)
    if (!IsAsciiAlnum(c)) return std::string("The VIN is written in letters and digits alone.");
  return std::nullopt;
}

// One field: its shape, then its rule, for a value that was given.
template <class Rule>
void CheckField(std::vector<FieldProblem>& problems, const char* field, const std::string& value, bool lines,
                size_t max, const char* what, Rule rule) {
  if (value.empty()) return;
  std::optional<std::string> problem = ShapeProblem(value, lines, max, what);
  if (!problem) problem = rule(value);
  if (problem) problems.push_back({field, *problem});
}

// Blanks may group the digits ("120 500").
constexpr size_t kMaxLeadKilometresText = 20;

std::optional<std::string> NoRule(const std::string&) { return std::nullopt; }

bool HasProblem(const std::vector<FieldProblem>& problems, std::string_view field) {
  for (const FieldProblem& problem : problems)
    if (problem.field == field) return true;
  return false;
}

}  // namespace

bool IsLeadEmail(std::string_view text) {
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos || at == 0 || at > 64 || text.size() > kMaxLeadEmail) return false;
  const std::string_view local = text.substr(0, at), domain = text.substr(at + 1);
  for (char c : local)
    if (!IsLocalPartChar(c)) return false;
  if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
  size_t labels = 0;
  for (size_t start = 0;; ++labels) {
    const size_t dot = domain.find('.', start);
    if (!IsDomainLabel(domain.substr(start, dot == std::string_view::npos ? dot : dot - start))) return false;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return labels >= 1;  // a dot at least: a name of the public internet
}

bool IsLeadPhone(std::string_view text) {
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c)) && std::string_view(" +()-").find(c) == std::string_view::npos)
      return false;
  const size_t digits = DigitsIn(text);
  return digits >= 7 && digits <= 15 && text.size() <= kMaxLeadPhone;
}

LeadForm LeadFormTrimmed(LeadForm form) {
  for (std::string* value : {&form.name, &form.email, &form.phone, &form.kilometres, &form.vin, &form.contact})
    *value = std::string(TrimBlanks(*value));
  for (char& c : form.vin) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return form;
}

std::vector<FieldProblem> LeadProblems(const LeadForm& given) {
  const LeadForm form = LeadFormTrimmed(given);
  std::vector<FieldProblem> problems;
  if (form.name.empty()) problems.push_back({f::kName, "Give your name."});
  CheckField(problems, f::kName, form.name, false, kMaxLeadName, "name", NoRule);
  CheckField(problems, f::kEmail, form.email, false, kMaxLeadEmail, "email address", EmailProblem);
  CheckField(problems, f::kPhone, form.phone, false, kMaxLeadPhone, "phone number", PhoneProblem);
  if (form.email.empty() && form.phone.empty())
    problems.push_back({f::kEmail, "Give an email address or a phone number, so that you can be contacted."});
  CheckField(problems, f::kKilometres, form.kilometres, false, kMaxLeadKilometresText, "kilometres", KilometresProblem);
  CheckField(problems, f::kVin, form.vin, false, kMaxLeadVin, "VIN", VinProblem);
  CheckField(problems, f::kComment, given.comment, true, kMaxLeadComment, "comment", NoRule);
  if (form.contact == f::kEmail || form.contact == f::kPhone) {
    const bool email = form.contact == f::kEmail;
    if ((email ? form.email : form.phone).empty() && !HasProblem(problems, f::kEmail))
      problems.push_back({f::kContact, email ? "Give the email address you would be contacted by."
                                             : "Give the phone number you would be contacted by."});
  } else {
    problems.push_back({f::kContact, "Choose whether you would be contacted by email or by phone."});
  }
  if (!given.consent) problems.push_back({f::kConsent, "Tick the box to agree to be contacted about this vehicle."});
  return problems;
}

}  // namespace wizard
