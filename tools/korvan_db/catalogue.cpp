#include "tools/korvan_db/catalogue.h"

#include "base/text.h"
#include "db/operator_sql.h"
#include "db/query.h"
#include "tools/korvan_db/csv.h"
#include "tools/korvan_db/import_progress.h"
#include "tools/korvan_db/published_makes.h"
#include "db/transaction.h"
#include "wizard/conditions.h"
#include "wizard/mileage.h"
#include "wizard/vehicle_types.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace korvan_db {

namespace {

// What the rows of earlier files (and the database) already hold, so that
// a row can be checked against them without a query per row, and what the
// rows added touch of make_published.
struct Known {
  using Pair = std::pair<std::string, std::string>;  // (type, make)
  std::set<std::string> makes;
  std::set<std::string> models;  // ModelKey(make, code, type)
  // Each vehicle's code and its pair, kept once in `pairs` (a catalogue has
  // far fewer pairs than vehicles).
  std::map<std::string, const Pair*> vehicles;
  std::set<Pair> pairs;
  std::set<std::string> sections;
  PublishedTouch touched;

  const Pair& AddVehicle(const std::string& code, const std::string& type, const std::string& make) {
    const Pair* pair = &*pairs.emplace(type, make).first;
    vehicles[code] = pair;
    return *pair;
  }
};

std::string ModelKey(const std::string& make, const std::string& code, const std::string& type) {
  return make + '\x1f' + code + '\x1f' + type;
}

// One data row, with its fields reachable by column name.
class Row {
 public:
  Row(const std::vector<std::string>& header, const std::vector<std::string>& fields)
      : header_(header), fields_(fields) {}
  // The field of `column`, or empty text when the file has no such column.
  const std::string& operator[](std::string_view column) const {
    static const std::string kEmpty;
    for (size_t i = 0; i < header_.size(); ++i)
      if (SameText(header_[i], column)) return fields_[i];
    return kEmpty;
  }

 private:
  const std::vector<std::string>& header_;
  const std::vector<std::string>& fields_;
};

enum class Type { Text, Integer };

struct Column {
  const char* name;
  Type type = Type::Text;
  bool required = true;   // the header must name it
  bool nullable = false;  // an empty field is NULL (integers) or allowed (texts)
};

// Gives the reason a row is refused, or empty text.
using RowCheck = std::function<std::string(const Row&, const Known&)>;
// Records what an accepted row adds.
using RowNote = std::function<void(const Row&, Known&)>;

struct FileKind {
  const char* file;
  const char* table;
  std::vector<Column> columns;
  RowCheck check;
  RowNote note;
};

size_t CharacterCount(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(),
                                           [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Quoted(const std::string& value) { return "'" + value + "'"; }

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
  codes.resize(codes.size() - 2);
  return "the condition code " + Quoted(code) + " is not one of " + codes + " or empty";
}

std::string CheckWidth(const char* what, const std::string& value, size_t width) {
  if (CharacterCount(value) != width)
    return std::string("a ") + what + " has " + std::to_string(width) + " characters, not " + Quoted(value);
  return {};
}

std::string FirstOf(std::initializer_list<std::string> reasons) {
  for (const std::string& r : reasons)
    if (!r.empty()) return r;
  return {};
}

long long AsNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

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
         return FirstOf({CheckWidth("model code", r["Code"], 2), CheckTypeCode(r["Type_Code"]),
                         k.makes.count(r["Make_Code"]) ? "" : "the make code " + Quoted(r["Make_Code"]) + " is in no make row"});
       },
       [](const Row& r, Known& k) { k.models.insert(ModelKey(r["Make_Code"], r["Code"], r["Type_Code"])); }},
      {"vehicles.csv", "Vehicle",
       {{"QQCode"}, {"Type_Code"}, {"Make_Code"}, {"Model_Code", Type::Text, false, true}, {"Name"}},
       [](const Row& r, const Known& k) {
         const std::string& make = r["Make_Code"];
         const std::string& code = r["QQCode"];
         const std::string& model = r["Model_Code"];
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
         k.touched.pairs.insert(k.AddVehicle(r["QQCode"], r["Type_Code"], r["Make_Code"]));
       }},
      {"publication_sections.csv", "PublicationSection",
       {{"Publication_Code"}, {"Name", Type::Text, false, true}},
       nullptr,
       [](const Row& r, Known& k) {
         k.sections.insert(r["Publication_Code"]);
         k.touched.everything = true;  // which sections are published may have changed
       }},
      {"vehicle_sections.csv", "Vehicle_PublicationSection", {{"QQCode"}, {"PublicationSection_Code"}},
       [](const Row& r, const Known& k) {
         return FirstOf({k.vehicles.count(r["QQCode"]) ? "" : "the vehicle code " + Quoted(r["QQCode"]) + " is in no vehicle row",
                         k.sections.count(r["PublicationSection_Code"])
                             ? ""
                             : "the publication section " + Quoted(r["PublicationSection_Code"]) + " is in no section row"});
       },
       [](const Row& r, Known& k) { k.touched.pairs.insert(*k.vehicles.at(r["QQCode"])); }},
      {"values.csv", "VehicleValue",
       {{"QQCode"}, {"RegYear", Type::Integer}, {"Year", Type::Integer}, {"Month", Type::Integer},
        {"Trade", Type::Integer, false, true}, {"Retail", Type::Integer, false, true}},
       [](const Row& r, const Known& k) {
         long long month = AsNumber(r["Month"]);
         return FirstOf({k.vehicles.count(r["QQCode"]) ? "" : "the vehicle code " + Quoted(r["QQCode"]) + " is in no vehicle row",
                         month >= 1 && month <= 12 ? "" : "the month " + r["Month"] + " is not 1 to 12"});
       },
       nullptr},
      {"mileage_bands.csv", "MileageBand",
       {{"Type_Code"}, {"AgeFrom", Type::Integer}, {"AgeTo", Type::Integer}, {"Seq", Type::Integer}, {"Label"},
        {"Lower", Type::Integer}, {"Upper", Type::Integer}, {"Exact"}},
       [](const Row& r, const Known&) {
         // The estimate page takes the bounds back out of "LABEL (lower -
         // upper)" from its first "(" and ")": the label must hold neither.
         const std::string& label = r["Label"];
         return FirstOf({CheckTypeCode(r["Type_Code"]),
                         AsNumber(r["AgeFrom"]) <= AsNumber(r["AgeTo"]) ? "" : "AgeFrom is greater than AgeTo",
                         AsNumber(r["Lower"]) >= 0 ? "" : "Lower is negative",
                         AsNumber(r["Lower"]) <= AsNumber(r["Upper"]) ? "" : "Lower is greater than Upper",
                         label.find_first_of("()") == std::string::npos ? "" : "the label " + Quoted(label) + " holds a parenthesis"});
       },
       nullptr},
      {"mileage_adjustments.csv", "MileageAdjustment", {{"Exact"}, {"Percent", Type::Integer}}, nullptr, nullptr},
      {"condition_adjustments.csv", "ConditionAdjustment",
       {{"Code", Type::Text, true, true}, {"Percent", Type::Integer}},
       [](const Row& r, const Known&) { return CheckConditionCode(r["Code"]); },
       nullptr},
  };
  return kinds;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

[[noreturn]] void Fail(const std::string& file, int line, const std::string& reason) {
  throw ImportError(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + reason);
}


// The files to import, by kind: each path is a catalogue file, or a folder
// whose .csv files are all catalogue files.
std::map<const FileKind*, std::string> Resolve(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (!IsDirectory(path)) {
      files.push_back(path);
      continue;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) Fail(path, 0, "cannot be read");
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    if (names.empty()) Fail(path, 0, "holds no .csv file");
    for (const std::string& name : names) files.push_back(path + (path.back() == '/' ? "" : "/") + name);
  }
  std::map<const FileKind*, std::string> chosen;
  for (const std::string& file : files) {
    const FileKind* kind = nullptr;
    for (const FileKind& k : Kinds())
      if (BaseName(file) == k.file) kind = &k;
    if (!kind) {
      std::string names;
      for (const std::string& n : CatalogueFileNames()) names += (names.empty() ? "" : ", ") + n;
      Fail(file, 0, "is not a catalogue file; the catalogue files are " + names);
    }
    if (chosen.count(kind)) Fail(file, 0, "is given twice (also as " + chosen[kind] + ")");
    chosen[kind] = file;
  }
  return chosen;
}

void Exec(db::Query& query, const std::string& sql) {
  query.SetSql(sql);
  query.ExecSQL();
}

std::vector<std::string> Column0(db::Query& query, const std::string& sql) {
  query.SetSql(sql);
  query.Open();
  std::vector<std::string> values;
  for (query.First(); !query.Eof(); query.Next()) values.push_back(query.AsString(size_t{0}));
  query.Close();
  return values;
}

Known LoadKnown(db::Query& query) {
  Known known;
  for (auto& v : Column0(query, "SELECT code FROM make")) known.makes.insert(v);
  query.SetSql("SELECT Make_Code, Code, Type_Code FROM VehicleModel");
  query.Open();
  for (query.First(); !query.Eof(); query.Next())
    known.models.insert(ModelKey(query.AsString("Make_Code"), query.AsString("Code"), query.AsString("Type_Code")));
  query.Close();
  query.SetSql("SELECT QQCode, Type_Code, Make_Code FROM Vehicle");
  query.Open();
  for (query.First(); !query.Eof(); query.Next())
    known.AddVehicle(query.AsString("QQCode"), query.AsString("Type_Code"), query.AsString("Make_Code"));
  query.Close();
  for (auto& v : Column0(query, "SELECT Publication_Code FROM PublicationSection")) known.sections.insert(v);
  return known;
}

bool IsIdentifier(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

std::optional<long long> ParseWhole(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t digits = text[0] == '-' ? 1 : 0;
  if (digits == text.size()) return std::nullopt;
  for (size_t i = digits; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  long long value = 0;
  for (size_t i = digits; i < text.size(); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 2147483648LL) return std::nullopt;  // past any 32-bit value, before it can overflow
  }
  if (digits) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return value;
}

// Imports one file's rows; returns how many.
// The file's records one at a time, each fault named by file and line.
class RecordsOf {
 public:
  explicit RecordsOf(const std::string& file) : file_(file), handle_(std::fopen(file.c_str(), "rb")), reader_(handle_) {
    if (!handle_) Fail(file, 0, "cannot be read");
  }
  ~RecordsOf() {
    if (handle_) std::fclose(handle_);
  }
  RecordsOf(const RecordsOf&) = delete;
  RecordsOf& operator=(const RecordsOf&) = delete;

  bool Next(CsvRecord& record) {
    bool more = false;
    try {
      more = reader_.Next(record);
    } catch (const CsvError& e) {
      Fail(file_, e.line(), e.what());
    }
    if (!more && reader_.ReadFailed()) Fail(file_, 0, "cannot be read");
    return more;
  }
  std::FILE* handle() const { return handle_; }

 private:
  const std::string& file_;
  std::FILE* handle_;
  CsvReader reader_;
};

int ImportFile(db::Query& query, const db::OperatorSql& dialect, const FileKind& kind, const std::string& file,
               Known& known, ImportProgress& progress) {
  RecordsOf records(file);
  progress.BeginFile(file, records.handle());
  CsvRecord first;
  if (!records.Next(first)) Fail(file, 1, "the header row is missing");

  // The header names the columns, in any order and letter case; a column
  // of the table that has no rule here (a later addition) is taken as text.
  std::vector<std::string> header;
  std::vector<const Column*> rules;
  for (const std::string& raw : first.fields) {
    std::string name = Trim(raw);
    if (!IsIdentifier(name)) Fail(file, 1, "the header names the column " + Quoted(name));
    const Column* rule = nullptr;
    for (const Column& c : kind.columns)
      if (SameText(c.name, name)) rule = &c;
    for (const std::string& seen : header)
      if (SameText(seen, name)) Fail(file, 1, "the header names the column " + name + " twice");
    header.push_back(rule ? rule->name : name);
    rules.push_back(rule);
  }
  for (const Column& c : kind.columns) {
    bool present = std::any_of(header.begin(), header.end(), [&](const std::string& h) { return SameText(h, c.name); });
    if (c.required && !present) Fail(file, 1, std::string("the header lacks the column ") + c.name);
  }

  std::string names;
  for (size_t i = 0; i < header.size(); ++i) names += (i ? ", " : "") + header[i];
  // A column that the table lacks is the header's fault, not a row's.
  try {
    query.SetSql("SELECT " + names + " FROM " + kind.table + " WHERE 1 = 0");
    query.Open();
    query.Close();
  } catch (const std::exception& e) {
    Fail(file, 1, e.what());
  }
  const std::string insert = std::string("INSERT INTO ") + kind.table + " (" + names + ") VALUES ";
  const std::string one_row = insert + "(" + dialect.Marks(header.size()) + ")";
  // Rows go in several to a statement (see db::OperatorSql::batch_rows). The same
  // texts are run over and over (PostgreSQL prepares them once).
  const size_t batch_rows =
      std::max<size_t>(1, std::min<size_t>(dialect.batch_rows, dialect.most_parameters / header.size()));
  std::string batch_sql = insert;
  for (size_t r = 0; r < batch_rows; ++r)
    batch_sql += (r ? ", (" : "(") + dialect.Marks(header.size(), r * header.size() + 1) + ")";

  // The rows read and checked but not yet inserted, and the whole numbers
  // of their integer fields.
  struct Pending {
    CsvRecord record;
    std::vector<long long> numbers;
  };
  std::vector<Pending> pending(batch_rows);
  size_t used = 0;
  auto add_values = [&](const Pending& row) {
    for (size_t i = 0; i < header.size(); ++i) {
      const std::string& value = row.record.fields[i];
      const Column* rule = rules[i];
      if (value.empty()) {
        if (rule && rule->type == Type::Text) query.AddText(value);
        else query.AddNull();
      } else if (rule && rule->type == Type::Integer) {
        query.AddInteger(row.numbers[i]);
      } else {
        query.AddText(value);
      }
    }
  };
  auto insert_one_by_one = [&] {
    for (size_t r = 0; r < used; ++r) {
      query.SetSql(one_row);
      add_values(pending[r]);
      try {
        query.ExecSQL();
      } catch (const std::exception& e) {
        Fail(file, pending[r].record.line, e.what());
      }
    }
  };
  // Inserts the pending rows. A fault is put down to its row as if the rows
  // had gone in one at a time: every fault of a row is named only once the
  // rows before it are in.
  auto flush = [&] {
    if (used < batch_rows) {
      insert_one_by_one();
      used = 0;
      return;
    }
    if (dialect.batch_guard) Exec(query, dialect.batch_guard);
    query.SetSql(batch_sql);
    for (size_t r = 0; r < used; ++r) add_values(pending[r]);
    try {
      query.ExecSQL();
    } catch (const std::exception& e) {
      // The statement is undone; its rows are run again one at a time to
      // find the one at fault. On SQLite, should the fault have rolled
      // back the whole transaction, the savepoint opens another, so that
      // nothing run here is committed: the import fails either way.
      std::string reason = e.what();
      Exec(query, dialect.batch_undo);
      insert_one_by_one();
      Fail(file, pending[0].record.line, reason);
    }
    if (dialect.batch_done) Exec(query, dialect.batch_done);
    used = 0;
  };
  auto fail = [&](int line, const std::string& reason) {
    flush();
    Fail(file, line, reason);
  };

  int count = 0;
  for (;;) {
    Pending& row = pending[used];
    CsvRecord& record = row.record;
    bool more;
    try {
      more = records.Next(record);
    } catch (const ImportError&) {
      flush();
      throw;
    }
    if (!more) break;
    if (record.fields.size() != header.size())
      fail(record.line,
           std::to_string(record.fields.size()) + " fields, but the header has " + std::to_string(header.size()));
    row.numbers.resize(header.size());
    for (size_t i = 0; i < header.size(); ++i) {
      const std::string& value = record.fields[i];
      const Column* rule = rules[i];
      // A NUL does not come through whole: PostgreSQL is handed each value
      // as a C string and keeps what stands before it; SQLite keeps the
      // bytes, but its functions and shell, as any C program, stop at it.
      // A field that holds one is refused rather than stored cut.
      if (value.find('\0') != std::string::npos) fail(record.line, "the column " + header[i] + " holds a NUL byte");
      if (value.empty()) {
        if (rule && !rule->nullable) fail(record.line, "the column " + header[i] + " is empty");
      } else if (rule && rule->type == Type::Integer) {
        std::optional<long long> number = ParseWhole(value);
        if (!number) fail(record.line, "the column " + header[i] + " holds " + Quoted(value) + ", not a whole number");
        row.numbers[i] = *number;
      }
    }
    Row fields(header, record.fields);
    if (kind.check) {
      std::string reason = kind.check(fields, known);
      if (!reason.empty()) fail(record.line, reason);
    }
    if (kind.note) kind.note(fields, known);
    progress.Rows(++count);
    if (++used == batch_rows) flush();
  }
  flush();
  return count;
}

// The estimate page preselects the band whose label holds "AVERAGE": every
// age group of a type needs one.
void CheckAverageBands(db::Query& query, const std::string& file) {
  query.SetSql("SELECT Type_Code, AgeFrom, AgeTo, Label FROM MileageBand ORDER BY Type_Code, AgeFrom, AgeTo");
  query.Open();
  // The rows come group by group; a group is settled at its last row.
  std::string group;
  bool preselects = false;
  for (; !query.Eof(); query.Next()) {
    const std::string this_group = "type " + query.AsString("Type_Code") + ", ages " + query.AsString("AgeFrom") +
                                   " to " + query.AsString("AgeTo");
    if (this_group != group) {
      if (!group.empty() && !preselects) break;
      group = this_group;
      preselects = false;
    }
    preselects = preselects || wizard::IsAverageBand(query.AsString("Label"));
  }
  query.Close();
  if (!group.empty() && !preselects) Fail(file, 0, "no band of " + group + " has AVERAGE in its label");
}

// The indexes and triggers of a table that is loaded from empty, taken off
// while its rows go in and put back after: an index built once by sorting
// the loaded rows costs a fraction of keeping it up to date row by row, and
// a DELETE of a table without triggers empties it whole instead of row by
// row. Unique indexes stay, so that a duplicate is still refused at its
// own line. A table that has rows keeps its indexes, which its new rows
// are a small part of, and only the triggers of make_published are taken
// off it (published_makes.h); an operator's own triggers go on working.
// Everything happens inside the import's transaction: a failed import
// rolls the schema back with the rows.
struct SetAside {
  std::string file;  // the file whose rows the table is loaded from
  std::string type;  // "index" or "trigger"
  std::string name;
  std::string sql;
};

// Where the backend sets them aside (db::OperatorSql::set_aside). `whole`:
// the table is loaded from empty.
std::vector<SetAside> SetAsideIndexesAndTriggers(db::Query& query, const db::OperatorSql& dialect,
                                                 const std::string& table, const std::string& file, bool whole) {
  query.SetSql(dialect.set_aside);
  query.AddText(table);
  query.AddInteger(whole ? 1 : 0);
  query.AddText(kTriggerNames);
  query.Open();
  std::vector<SetAside> taken;
  for (query.First(); !query.Eof(); query.Next())
    taken.push_back({file, query.AsString("type"), query.AsString("name"), query.AsString("sql")});
  query.Close();
  for (const SetAside& item : taken) {
    std::string name = item.name;
    for (size_t at = 0; (at = name.find('"', at)) != std::string::npos; at += 2) name.insert(at, 1, '"');
    Exec(query, (item.type == "index" ? "DROP INDEX \"" : "DROP TRIGGER \"") + name + "\"");
  }
  return taken;
}

bool IsEmpty(db::Query& query, const std::string& table) {
  return query.LookupSql("SELECT 1 FROM " + table + " LIMIT 1", {}).empty();
}

// Takes off what each table's load sets aside (see SetAside), and empties
// the tables when replacing. `emptied_feeding`: a table that had rows and
// feeds make_published was emptied.
std::vector<SetAside> PrepareTables(db::Query& query, const db::OperatorSql& dialect,
                                    std::map<const FileKind*, std::string>& files, const ImportOptions& options,
                                    bool& emptied_feeding) {
  std::vector<SetAside> set_aside;
  for (const FileKind& kind : Kinds()) {
    if (!files.count(&kind)) continue;
    bool empty = IsEmpty(query, kind.table);
    if (dialect.set_aside) {
      std::vector<SetAside> taken =
          SetAsideIndexesAndTriggers(query, dialect, kind.table, files[&kind], options.replace || empty);
      set_aside.insert(set_aside.end(), taken.begin(), taken.end());
    }
    if (!options.replace) continue;
    Exec(query, std::string("DELETE FROM ") + kind.table);
    emptied_feeding = emptied_feeding || (!empty && FeedsPublished(kind.table));
  }
  return set_aside;
}

// Makes again what PrepareTables took off: indexes before triggers, each
// in the order the schema made them.
void PutBack(db::Query& query, const std::vector<SetAside>& set_aside) {
  for (const char* type : {"index", "trigger"})
    for (const SetAside& item : set_aside) {
      if (item.type != type) continue;
      try {
        Exec(query, item.sql);
      } catch (const std::exception& e) {
        Fail(item.file, 0, std::string("the ") + type + " " + item.name + " cannot be made again: " + e.what());
      }
    }
}

// Brings the planner's figures of the loaded tables, and of the one their
// triggers fill, up to date (db::OperatorSql::after_load), once committed.
void Analyse(db::Query& query, const db::OperatorSql& dialect, const std::map<const FileKind*, std::string>& files) {
  std::vector<std::string> tables = {"make_published"};
  for (const FileKind& kind : Kinds())
    if (files.count(&kind)) tables.emplace_back(kind.table);
  for (const std::string& table : tables) {
    try {
      Exec(query, dialect.after_load + table);
    } catch (const std::exception& e) {
      // The rows are in; only the planner's figures lag until the
      // server's own autovacuum gets to them.
      std::cerr << "korvan-db: " << dialect.after_load << table << " failed: " << e.what() << "\n";
    }
  }
}

}  // namespace

const std::vector<std::string>& CatalogueFileNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const FileKind& k : Kinds()) n.push_back(k.file);
    return n;
  }();
  return names;
}

std::vector<std::pair<std::string, int>> ImportCatalogue(db::Connection& connection,
                                                         const std::vector<std::string>& paths,
                                                         const ImportOptions& options) {
  const db::OperatorSql& dialect = db::OperatorSqlOf(connection);
  if (paths.empty()) throw ImportError("no catalogue file given");
  std::map<const FileKind*, std::string> files = Resolve(paths);

  db::Query query(connection);
  for (const std::string& sql : dialect.import_setup()) Exec(query, sql);
  db::Transaction transaction(connection);
  std::vector<std::pair<std::string, int>> counts;
  {
    SetPublishedUpkeepAside(query, dialect);
    bool emptied_feeding = false;  // a table that make_published is derived from was emptied
    std::vector<SetAside> set_aside = PrepareTables(query, dialect, files, options, emptied_feeding);
    Known known = LoadKnown(query);
    known.touched.everything = emptied_feeding;
    ImportProgress progress(stderr);
    for (const FileKind& kind : Kinds()) {
      auto file = files.find(&kind);
      if (file == files.end()) continue;
      counts.emplace_back(file->second, ImportFile(query, dialect, kind, file->second, known, progress));
      if (std::string(kind.table) == "MileageBand") CheckAverageBands(query, file->second);
    }
    progress.Finishing("finishing: indexes, triggers and make_published");
    PutBack(query, set_aside);
    RefreshPublished(query, dialect, known.touched);
    transaction.Commit();
    progress.Clear();
  }
  if (dialect.after_load) Analyse(query, dialect, files);
  return counts;
}

}  // namespace korvan_db
