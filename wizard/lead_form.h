// A lead as a visitor submits it: the fields of the offer form and the
// rules each is held to. The problems come back as data keyed by the
// field's name, in the program's words, so that every face (the pages'
// error summary, korvan-api's problem document) renders the same ones.
// No problem quotes what was submitted: a lead's fields are personal data.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wizard {

// The fields' names, as the forms post them and the problems name them.
namespace lead_field {
inline constexpr char kName[] = "name";
inline constexpr char kEmail[] = "email";
inline constexpr char kPhone[] = "phone";
inline constexpr char kKilometres[] = "kilometres";
inline constexpr char kVin[] = "vin";
inline constexpr char kComment[] = "comment";
inline constexpr char kContact[] = "contact";  // "email" or "phone": how the visitor would be contacted
inline constexpr char kConsent[] = "consent";
}  // namespace lead_field

// The longest each field may be, in characters (code points).
inline constexpr size_t kMaxLeadName = 100;
inline constexpr size_t kMaxLeadEmail = 254;
inline constexpr size_t kMaxLeadPhone = 30;
inline constexpr size_t kMaxLeadComment = 2000;
inline constexpr size_t kMaxLeadVin = 17;
inline constexpr size_t kMaxLeadKilometresDigits = 7;

struct LeadForm {
  std::string name;
  std::string email;       // at least one of email and phone
  std::string phone;
  std::string kilometres;  // optional: the exact reading, in digits
  std::string vin;         // optional
  std::string comment;     // optional; the one field of several lines
  std::string contact;     // lead_field::kEmail or lead_field::kPhone
  bool consent = false;    // the box beside the client's consent text
};

struct FieldProblem {
  std::string field;    // a lead_field name
  std::string message;  // what is wrong, in a sentence
};

// Every problem of the form, one at most per field, in the form's order;
// none for a lead that may be stored. Blanks around a value do not count
// (LeadFormTrimmed).
std::vector<FieldProblem> LeadProblems(const LeadForm& form);

// The form with the blanks around each one-line value taken off, and the
// VIN in capitals: the values a lead stores.
LeadForm LeadFormTrimmed(LeadForm form);

// The rules of the email address and the phone number past their shape.
bool IsLeadEmail(std::string_view text);
bool IsLeadPhone(std::string_view text);

}  // namespace wizard
