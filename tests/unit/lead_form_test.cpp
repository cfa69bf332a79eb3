// The offer form's rules, field by field: what each takes, what it refuses
// (markup and quotes are text like any other; control characters, broken
// UTF-8 and overlong values are not), and that no problem quotes a value.
#include "wizard/lead_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using wizard::FieldProblem;
using wizard::LeadForm;
using wizard::LeadProblems;

LeadForm GoodForm() {
  LeadForm form;
  form.name = "Thandi Nkosi";
  form.email = "thandi@example.co.za";
  form.phone = "+27 (82) 555-0199";
  form.contact = "email";
  form.consent = true;
  return form;
}

// The fields that have a problem, joined by blanks in the form's order.
std::string FieldsOf(const std::vector<FieldProblem>& problems) {
  std::string fields;
  for (const FieldProblem& problem : problems) fields += (fields.empty() ? "" : " ") + problem.field;
  return fields;
}

std::string Repeated(const std::string& piece, size_t times) {
  std::string text;
  for (size_t i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(LeadForm, AGoodFormHasNoProblem) { EXPECT_EQ(FieldsOf(LeadProblems(GoodForm())), ""); }

TEST(LeadForm, EachFieldIsHeldToItsRule) {
  struct Case {
    const char* why;
    void (*change)(LeadForm&);
    const char* fields;  // those with a problem; "" for none
  } cases[] = {
      {"no name", [](LeadForm& f) { f.name = ""; }, "name"},
      {"a name of blanks is none", [](LeadForm& f) { f.name = "   "; }, "name"},
      {"markup and quotes are a name's text", [](LeadForm& f) { f.name = "<b>O'Brien \"Jr\" & Co</b>"; }, ""},
      {"accents", [](LeadForm& f) { f.name = "Zoë Ångström"; }, ""},
      {"100 characters", [](LeadForm& f) { f.name = Repeated("é", 100); }, ""},
      {"101 characters", [](LeadForm& f) { f.name = Repeated("a", 101); }, "name"},
      {"a line feed in a name", [](LeadForm& f) { f.name = "Thandi\nBcc: x@example.com"; }, "name"},
      {"a carriage return", [](LeadForm& f) { f.name = "Thandi\rNkosi"; }, "name"},
      {"a NUL", [](LeadForm& f) { f.name = std::string("Tha\0ndi", 7); }, "name"},
      {"a tab", [](LeadForm& f) { f.name = "Thandi\tNkosi"; }, "name"},
      {"DEL", [](LeadForm& f) { f.name = "Thandi\x7F"; }, "name"},
      {"a C1 control", [](LeadForm& f) { f.name = "Thandi\xC2\x85"; }, "name"},
      {"the line separator", [](LeadForm& f) { f.name = "Thandi\xE2\x80\xA8Nkosi"; }, "name"},
      {"broken UTF-8", [](LeadForm& f) { f.name = "Thandi\xFF"; }, "name"},
      {"an overlong form", [](LeadForm& f) { f.name = "Thandi\xC0\xAF"; }, "name"},
      {"a cut sequence", [](LeadForm& f) { f.name = "Thandi\xE2\x82"; }, "name"},
      {"no email but a phone", [](LeadForm& f) { f.email = ""; f.contact = "phone"; }, ""},
      {"no phone but an email", [](LeadForm& f) { f.phone = ""; }, ""},
      {"neither", [](LeadForm& f) { f.email = ""; f.phone = ""; }, "email"},
      {"an email without @", [](LeadForm& f) { f.email = "thandi.example.com"; }, "email"},
      {"an email without a dot in the domain", [](LeadForm& f) { f.email = "thandi@localhost"; }, "email"},
      {"an email with a blank", [](LeadForm& f) { f.email = "than di@example.com"; }, "email"},
      {"two @", [](LeadForm& f) { f.email = "a@b@example.com"; }, "email"},
      {"a double dot", [](LeadForm& f) { f.email = "a..b@example.com"; }, "email"},
      {"markup in an email", [](LeadForm& f) { f.email = "<a>@example.com"; }, "email"},
      {"a header in an email", [](LeadForm& f) { f.email = "a@example.com\r\nBcc: b@example.com"; }, "email"},
      {"a plus and a subdomain", [](LeadForm& f) { f.email = "t.n+cars@mail.example.co.za"; }, ""},
      {"an email of 255 characters", [](LeadForm& f) { f.email = "a@" + Repeated("b", 60) + "." + Repeated("c", 60) +
                                                                  "." + Repeated("d", 60) + "." + Repeated("e", 68) +
                                                                  ".com"; }, "email"},
      {"a local part of 65", [](LeadForm& f) { f.email = Repeated("a", 65) + "@example.com"; }, "email"},
      {"a phone with letters", [](LeadForm& f) { f.phone = "082 555 CARS"; }, "phone"},
      {"a phone of 6 digits", [](LeadForm& f) { f.phone = "555 019"; }, "phone"},
      {"a phone of 16 digits", [](LeadForm& f) { f.phone = "1234567890123456"; }, "phone"},
      {"a phone of 31 characters", [](LeadForm& f) { f.phone = "+27 - (82) - 555 - 0199 - 12 - 3"; }, "phone"},
      {"a phone with a line feed", [](LeadForm& f) { f.phone = "082 555\n0199"; }, "phone"},
      {"kilometres in digits", [](LeadForm& f) { f.kilometres = "120 500"; }, ""},
      {"kilometres with a unit", [](LeadForm& f) { f.kilometres = "120500km"; }, "kilometres"},
      {"kilometres past 7 digits", [](LeadForm& f) { f.kilometres = "12345678"; }, "kilometres"},
      {"negative kilometres", [](LeadForm& f) { f.kilometres = "-5"; }, "kilometres"},
      {"a VIN", [](LeadForm& f) { f.vin = "wvwzzz1jz3w386752"; }, ""},
      {"a VIN of 18", [](LeadForm& f) { f.vin = "WVWZZZ1JZ3W3867521"; }, "vin"},
      {"a VIN with a dash", [](LeadForm& f) { f.vin = "WVW-ZZZ"; }, "vin"},
      {"a comment of lines", [](LeadForm& f) { f.comment = "Full service history.\r\nOne owner.\tNo accidents."; }, ""},
      {"a comment with markup", [](LeadForm& f) { f.comment = "<script>alert('x')</script>"; }, ""},
      {"a comment of 2000", [](LeadForm& f) { f.comment = Repeated("ü", 2000); }, ""},
      {"a comment of 2001", [](LeadForm& f) { f.comment = Repeated("a", 2001); }, "comment"},
      {"a NUL in a comment", [](LeadForm& f) { f.comment = std::string("a\0b", 3); }, "comment"},
      {"an escape in a comment", [](LeadForm& f) { f.comment = "a\x1B[2Jb"; }, "comment"},
      {"broken UTF-8 in a comment", [](LeadForm& f) { f.comment = "\xED\xA0\x80"; }, "comment"},
      {"no way of contact", [](LeadForm& f) { f.contact = ""; }, "contact"},
      {"another way of contact", [](LeadForm& f) { f.contact = "post"; }, "contact"},
      {"by phone without a phone", [](LeadForm& f) { f.phone = ""; f.contact = "phone"; }, "contact"},
      {"no consent", [](LeadForm& f) { f.consent = false; }, "consent"},
      {"several at once, in the form's order",
       [](LeadForm& f) { f.consent = false; f.name = ""; f.vin = "?"; }, "name vin consent"},
  };
  for (const Case& c : cases) {
    LeadForm form = GoodForm();
    c.change(form);
    EXPECT_EQ(FieldsOf(LeadProblems(form)), c.fields) << c.why;
  }
}

TEST(LeadForm, NoProblemQuotesWhatWasSubmitted) {
  LeadForm form;
  form.name = std::string(101, 'Q');
  form.email = "secret-person@nowhere";
  form.phone = "555-SECRET";
  form.kilometres = "SECRETKM";
  form.vin = "SECRET-VIN";
  form.comment = "SECRET\x01";
  form.contact = "SECRETWAY";
  const std::vector<FieldProblem> problems = LeadProblems(form);
  ASSERT_EQ(problems.size(), 8u);
  for (const FieldProblem& problem : problems) {
    EXPECT_EQ(problem.message.find("SECRET"), std::string::npos) << problem.message;
    EXPECT_EQ(problem.message.find("QQQ"), std::string::npos) << problem.message;
    EXPECT_EQ(problem.message.find("nowhere"), std::string::npos) << problem.message;
  }
}

TEST(LeadForm, TheStoredValuesAreTrimmedAndTheVinInCapitals) {
  LeadForm form = GoodForm();
  form.name = "  Thandi  ";
  form.vin = " wvwzzz1jz3w386752 ";
  form.comment = "  kept as written  ";
  const LeadForm trimmed = wizard::LeadFormTrimmed(form);
  EXPECT_EQ(trimmed.name, "Thandi");
  EXPECT_EQ(trimmed.vin, "WVWZZZ1JZ3W386752");
  EXPECT_EQ(trimmed.comment, form.comment);
}

}  // namespace
