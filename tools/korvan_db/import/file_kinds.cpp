/*
 * Describes each catalogue file as a table entry: its name, the table it fills, its columns, a
 * check of a row and a step that records the row. A check gives the reason a row is refused, or an
 * empty text when it passes, and looks up references in the Known that the recording steps of
 * earlier files have filled. Those steps also mark which makes, or pairs of type and make, need
 * make_published derived again. Either function may be null when a kind has nothing to check or
 * record.
 */
#include "tools/korvan_db/import/file_kinds.h"

#include "base/text.h"
#include "wizard/conditions.h"
#include "wizard/mileage.h"
#include "wizard/vehicle_types.h"

#include <algorithm>
#include <cstdlib>

namespace korvan_db {

// The separator keeps different parts from running together: without it, make AB with code C1 and
// make ABC with code 1 would give the same key. Callers must keep the order make, code, type,
// since lookups compare the whole key.
std::string ModelKey(const std::string& make, const std::string& code, const std::string& type) {
  return make + '\x1f' + code + '\x1f' + type;
}

// For messages only: a quote inside the value is not doubled, so the result is no SQL literal.
std::string Quoted(const std::string& value) { return "'" + value + "'"; }

namespace {

// Counts UTF-8 characters by leaving out continuation bytes, those of the form 10xxxxxx. An é
// takes two bytes and counts as one. The count relies on valid UTF-8, which CsvReader has checked.
size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The wizard's own types: a vehicle of any other type could never be
// chosen.
std::string CheckTypeCode(const std::string& type) {
  if (wizard::TypeOfCode(type)) return {};
  std::string codes;
  for (const wizard::VehicleType& known : wizard::kVehicleTypes)
    codes += (codes.empty() ? "" : ", ") + std::string(known.code);
  return "the type code " + Quoted(type) + " is not one of " + codes;
}

// The codes of the wizard's condition grades; the empty code is the grade
// of an estimate made without one (docs/catalogue-csv.md).
std::string CheckConditionCode(const std::string& code) {
  if (code.empty() || wizard::GradeOfCode(code)) return {};
  std::string codes;
  for (const wizard::ConditionGrade& grade : wizard::kConditionGrades) codes += std::string(grade.code) + ", ";
  // Takes off the last comma and space, which relies on there being at least one grade.
  codes.resize(codes.size() - 2);
  return "the condition code " + Quoted(code) + " is not one of " + codes + " or empty";
}

std::string CheckWidth(const char* what, const std::string& value, size_t width) {
  if (CharacterCount(value) != width)
    return std::string("a ") + what + " has " + std::to_string(width) + " characters, not " + Quoted(value);
  return {};
}

// Gives the first reason that is not empty, so the order of the arguments decides which fault is
// named. The arguments are all worked out before the call: a later one must cope with a row that
// an earlier one refuses.
std::string FirstOf(std::initializer_list<std::string> reasons) {
  for (const std::string& r : reasons)
    if (!r.empty()) return r;
  return {};
}

// Text that does not begin with a number gives 0, and a number too large is held at the limit of
// long long.
long long AsNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

// The order of the entries is the order of import, and a kind must come after those its check
// refers to. Callers keep pointers to the entries, so the list is built once and stays constant.
const std::vector<FileKind>& Kinds() {
  static const std::vector<FileKind> kinds = {
      {"makes.csv", "make", {{"code"}, {"name"}},
       [](const Row& r, const Known&) { return CheckWidth("make code", r["code"], 3); },
       [](const Row& r, Known& k) {
         k.makes.insert(r["code"]);
         k.touched.makes.insert(r["code"]);
       }},
      {"models.csv", "VehicleModel", {{"Code"}, {"Name"}, {"Type_Code"}, {"Make_Code"}},
       [](const Row& r, const Known& k) {
         // The make may come from makes.csv in the same import or from a row already in the table;
         // Known holds both.
         return FirstOf({CheckWidth("model code", r["Code"], 2), CheckTypeCode(r["Type_Code"]),
                         k.makes.count(r["Make_Code"]) ? "" : "the make code " + Quoted(r["Make_Code"]) + " is in no make row"});
       },
       [](const Row& r, Known& k) { k.models.insert(ModelKey(r["Make_Code"], r["Code"], r["Type_Code"])); }},
      {"vehicles.csv", "Vehicle",
       {{"QQCode"}, {"Type_Code"}, {"Make_Code"}, {"Model_Code", ColumnType::Text, false, true}, {"Name"}},
       [](const Row& r, const Known& k) {
         const std::string& make = r["Make_Code"];
         const std::string& code = r["QQCode"];
         const std::string& model = r["Model_Code"];
         // A vehicle code ABC123 passes with make ABC, while AB fails because it is shorter than
         // the make. An empty model is accepted; one that is given must exist for this make and
         // this type together, so the same code under another type does not count.
         return FirstOf({CheckTypeCode(r["Type_Code"]),
                         k.makes.count(make) ? "" : "the make code " + Quoted(make) + " is in no make row",
                         code.compare(0, make.size(), make) == 0
                             ? ""
                             : "the vehicle code " + Quoted(code) + " does not begin with its make code " + Quoted(make),
                         model.empty() || k.models.count(ModelKey(make, model, r["Type_Code"]))
                             ? ""
                             : "the model " + Quoted(model) + " of make " + Quoted(make) + " and type " +
                                   Quoted(r["Type_Code"]) + " is in no model row"});
       },
       [](const Row& r, Known& k) {
         // The pair that AddVehicle gives back is marked, so the refresh can be limited to the
         // types and makes with new vehicles.
         k.touched.pairs.insert(k.AddVehicle(r["QQCode"], r["Type_Code"], r["Make_Code"]));
       }},
      {"publication_sections.csv", "PublicationSection",
       {{"Publication_Code"}, {"Name", ColumnType::Text, false, true}},
       nullptr,
       [](const Row& r, Known& k) {
         k.sections.insert(r["Publication_Code"]);
         k.touched.everything = true;  // which sections are published may have changed
       }},
      {"vehicle_sections.csv", "Vehicle_PublicationSection", {{"QQCode"}, {"PublicationSection_Code"}},
       [](const Row& r, const Known& k) {
         // The recording step below looks the vehicle up with at(), which throws for an unknown
         // code, so it depends on this check having passed.
         return FirstOf({k.vehicles.count(r["QQCode"]) ? "" : "the vehicle code " + Quoted(r["QQCode"]) + " is in no vehicle row",
                         k.sections.count(r["PublicationSection_Code"])
                             ? ""
                             : "the publication section " + Quoted(r["PublicationSection_Code"]) + " is in no section row"});
       },
       [](const Row& r, Known& k) { k.touched.pairs.insert(*k.vehicles.at(r["QQCode"])); }},
      {"values.csv", "VehicleValue",
       {{"QQCode"}, {"RegYear", ColumnType::Integer}, {"Year", ColumnType::Integer}, {"Month", ColumnType::Integer},
        {"Trade", ColumnType::Integer, false, true}, {"Retail", ColumnType::Integer, false, true}},
       [](const Row& r, const Known& k) {
         // An empty month would read as 0 and be refused by the range below.
         long long month = AsNumber(r["Month"]);
         return FirstOf({k.vehicles.count(r["QQCode"]) ? "" : "the vehicle code " + Quoted(r["QQCode"]) + " is in no vehicle row",
                         month >= 1 && month <= 12 ? "" : "the month " + r["Month"] + " is not 1 to 12"});
       },
       nullptr},
      {"mileage_bands.csv", "MileageBand",
       {{"Type_Code"}, {"AgeFrom", ColumnType::Integer}, {"AgeTo", ColumnType::Integer}, {"Seq", ColumnType::Integer}, {"Label"},
        {"Lower", ColumnType::Integer}, {"Upper", ColumnType::Integer}, {"Exact"}},
       [](const Row& r, const Known&) {
         // The estimate page takes the bounds back out of "LABEL (lower -
         // upper)" from its first "(" and ")": the label must hold neither.
         const std::string& label = r["Label"];
         // Equal bounds are allowed, so a band may cover a single age. Upper needs no sign check
         // of its own: with Lower at least 0 and not above Upper, it cannot be negative. Lower 10
         // with Upper 5 is refused by the last comparison.
         return FirstOf({CheckTypeCode(r["Type_Code"]),
                         AsNumber(r["AgeFrom"]) <= AsNumber(r["AgeTo"]) ? "" : "AgeFrom is greater than AgeTo",
                         AsNumber(r["Lower"]) >= 0 ? "" : "Lower is negative",
                         AsNumber(r["Lower"]) <= AsNumber(r["Upper"]) ? "" : "Lower is greater than Upper",
                         label.find_first_of("()") == std::string::npos ? "" : "the label " + Quoted(label) + " holds a parenthesis"});
       },
       nullptr},
      {"mileage_adjustments.csv", "MileageAdjustment", {{"Exact"}, {"Percent", ColumnType::Integer}}, nullptr, nullptr},
      {"condition_adjustments.csv", "ConditionAdjustment",
       {{"Code", ColumnType::Text, true, true}, {"Percent", ColumnType::Integer}},
       [](const Row& r, const Known&) { return CheckConditionCode(r["Code"]); },
       nullptr},
  };
  return kinds;
}

}  // namespace korvan_db
