// Bad requests through the whole program, each as a web server passes it
// (path, query, body, headers). Whatever a row sends, the answer is a
// well-formed response, no markup of the request comes out unescaped, the
// database is unchanged but for one counted estimate, and the process ends
// within the harness's limits with exit code 0.
#include "base/text.h"
#include "tests/cgi/wizard_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <tuple>

namespace korvan_test {
namespace {

// Markup and both quotes: echoed unescaped, it would end an attribute and
// open an element.
const std::string kMark = "\"'><zq>";
// This is kMark with each of its characters that HTML escapes replaced, in the same order. The
// test wants it whole in every row marked Echoes, so a change to kMark must be made here too, and
// in the raw fragments the test searches for.
const std::string kMarkEscaped = "&quot;&#39;&gt;&lt;zq&gt;";
// A header that a line break in a request value would smuggle in.
const std::string kInjected = "X-Zq-Injected";

using Fields = std::vector<std::pair<std::string, std::string>>;

// Only the values are encoded; names go out as they stand, so they must hold no character that is
// special in a form body. The separator goes in front of each pair but the first, which finds the
// text still empty.
std::string Encode(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) out += (out.empty() ? "" : "&") + name + "=" + FormEncode(value);
  return out;
}

// Takes the list by value, so the caller's fields stay as they were and calls can be nested. The
// name is matched with its case: for ModelFields, "Model" matches neither "make" nor "ModelCode"
// and is appended.
Fields With(Fields fields, const std::string& name, const std::string& value) {
  for (auto& field : fields)
    if (field.first == name) {
      // Replacing in place keeps the order of the fields and avoids sending the name twice, which
      // would leave the outcome to how the program treats duplicates.
      field.second = value;
      return fields;
    }
  fields.emplace_back(name, value);
  return fields;
}

// What each page's form posts, for the young Aero of the wizard fixture.
Fields MakeFields() { return {{"Company_Name", "Plain"}, {"Veh_Type", "PASSENGER"}}; }
// The base of a chain: VariantFields adds the model to this list, and MileageFields adds the model
// code and the variant to that. A change here therefore reaches the rows of all three pages, while
// EstimateFields is a list of its own.
Fields ModelFields() {
  return {{"Company_Name", "Plain"}, {"Veh_Type", "PASSENGER"}, {"VehicleType", "A"}, {"make", "Arven"},
          {"RegYear", YearsAgo(2)}};
}
Fields VariantFields() { return With(ModelFields(), "Model", "Aero"); }
Fields MileageFields() { return With(With(VariantFields(), "ModelCode", "01"), "variant", "Aero 1.6 GL"); }
// Rows replace single values of this list, so a failure points at the one value changed. The year
// is reckoned from the current date, as a fixed one would age out of the young Aero's range.
Fields EstimateFields() {
  return {{"mileage", "HIGH (60001 - 250000)"}, {"rdcondition", "2"}, {"Company_Name", "Plain"},
          {"Veh_Type", "PASSENGER"}, {"VehicleType", "A"}, {"RegYear", YearsAgo(2)}, {"make", "Arven"},
          {"VehicleMake", "ARV"}, {"ModelCode", "01"}, {"Model", "Aero"}, {"variant", "Aero 1.6 GL"},
          {"QQCode", "ARV001"}};
}

// One row of the table: the request, and what may be asked of its answer beyond the checks that
// all rows share. The setters return the row itself so they can be chained onto Post or Get; the
// reference is to a temporary, so the result must be copied within the same expression, as the
// table does.
struct Hostile {
  std::string name;
  CgiCall call;
  // This is a permission, not a demand: a row that sets it passes with no hit counted as well as
  // with one, while a row without it fails on any hit.
  bool estimate = false;  // an estimate request: may count one hit
  bool echoes = false;    // the output must hold the escaped marker
  std::optional<std::string> want_output;  // the whole output, where the row fixes it
  std::optional<std::string> want_body;

  Hostile& Estimate() { estimate = true; return *this; }
  Hostile& Echoes() { echoes = true; return *this; }
  Hostile& Env(const std::string& variable, const std::string& value) { call.env[variable] = value; return *this; }
  Hostile& Unset(const std::string& variable) { call.unset.push_back(variable); return *this; }
  // For rows where the program must not wait for input that does not come, such as a declared
  // length with no body behind it. The check that goes with it is the one on r.hung.
  Hostile& HoldInput() { call.hold_input_open = true; return *this; }
  Hostile& Output(std::string output) { want_output = std::move(output); return *this; }
  Hostile& Body(std::string body) { want_body = std::move(body); return *this; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Hostile.
// Without it a failure would print the object's raw bytes in place of the row's name.
void PrintTo(const Hostile& h, std::ostream* os) { *os << h.name; }

// Takes the body as written, for malformed escapes, raw bytes and sizes that the overload taking
// Fields could not produce, because Encode would escape them.
Hostile Post(std::string name, std::string path, std::string body) {
  Hostile h;
  h.name = std::move(name);
  // The members of the call not listed here keep their defaults, so the environment and input
  // settings come only from the setters chained on afterwards.
  h.call = {std::move(path), "", std::move(body)};
  return h;
}
Hostile Post(std::string name, std::string path, const Fields& fields) {
  return Post(std::move(name), std::move(path), Encode(fields));
}
Hostile Get(std::string name, std::string path, std::string query) {
  Hostile h;
  h.name = std::move(name);
  h.call = {std::move(path), std::move(query), ""};
  return h;
}

// The length is repeated as the request declared it, not as the number of bytes sent: the row that
// sends 300000 bytes and declares 2147483647 expects the latter in the message. The limit is 1024
// * 1024, so 1048577 is the smallest length refused.
std::string TooLarge(const std::string& length) {
  return "The request body of " + length + " bytes is over the limit of 1048576 bytes";
}

// GoogleTest calls this while it registers the tests, before any of them runs, so a row can't
// depend on a Site or its database. What depends on the site belongs in SetUp.
std::vector<Hostile> Rows() {
  // Each text closes a different context: a quoted literal, a double-quoted name, and a literal
  // inside parentheses. The trailing -- turns the rest of the statement into a comment. Were one
  // to run, the dropped table or deleted rows would show in the comparison of the two dumps.
  const std::string sql_quote = "' OR 1=1 --", sql_drop = "\"; DROP TABLE kv_Client; --",
                    sql_delete = "x'); DELETE FROM VehicleValue; --";
  const std::string marked_script = "/cgi-bin/" + kMark + "/korvan.exe";
  // Written raw into a header, this path would add a header line, then end the header block with
  // an empty line and start the body with markup. Malformed looks for the header's name, and the
  // Content-Length would no longer fit the longer body.
  const std::string crlf_path = "/GetType\r\n" + kInjected + ": 1\r\n\r\n" + kMark;
  // A row without Echoes is still searched for unescaped markup; Echoes adds the demand that the
  // value really appears, so that a page which merely drops it does not pass.
  std::vector<Hostile> rows = {
      // Markup and quotes in every value a page echoes.
      Post("Veh_Type on the make page", "/GetMake", With(MakeFields(), "Veh_Type", kMark)).Echoes(),
      Post("VehicleType on the make page", "/GetMake",
           With(With(MakeFields(), "Veh_Type", "BUS"), "VehicleType", kMark)).Echoes(),
      Post("make on the model page", "/GetModel", With(ModelFields(), "make", kMark)).Echoes(),
      Post("RegYear on the model page", "/GetModel", With(ModelFields(), "RegYear", kMark)).Echoes(),
      Post("Model on the variant page", "/GetVariant", With(VariantFields(), "Model", kMark)).Echoes(),
      Post("ModelCode on the mileage page", "/GetMileage", With(MileageFields(), "ModelCode", kMark)).Echoes(),
      Post("variant on the mileage page", "/GetMileage", With(MileageFields(), "variant", kMark)).Echoes(),
      Post("mileage on the mileage page", "/GetMileage", With(MileageFields(), "mileage", kMark)).Echoes(),
      Post("QQCode on the estimate page", "/TradeRetail", With(EstimateFields(), "QQCode", kMark)).Estimate().Echoes(),
      Post("make on the estimate page", "/TradeRetail", With(EstimateFields(), "make", kMark)).Estimate().Echoes(),
      Post("mileage band on the estimate page", "/TradeRetail",
           With(EstimateFields(), "mileage", kMark + " (60001 - 250000)")).Estimate().Echoes(),
      Post("mileage band bound in the error response", "/TradeRetail",
           With(EstimateFields(), "mileage", "HIGH (60001 - 250000" + kMark + ")")).Estimate().Echoes(),
      Post("rdcondition in the error response", "/TradeRetail", With(EstimateFields(), "rdcondition", kMark))
          .Estimate().Echoes(),
      Get("Company naming the marked client", "/GetType", "Company=" + FormEncode(kMark)).Echoes(),
      Post("Company_Name naming the marked client", "/GetMake", With(MakeFields(), "Company_Name", kMark)).Echoes(),
      Get("HTTP_HOST in the links", "/GetType", "Company=Branded").Env("HTTP_HOST", kMark).Echoes(),
      Get("SCRIPT_NAME in the form and the links", "/GetType", "Company=Branded")
          .Env("SCRIPT_NAME", marked_script).Echoes(),
      Get("SCRIPT_NAME on the disclaimer page", "/form", "Company=Careful").Env("SCRIPT_NAME", marked_script).Echoes(),
      Get("markup in the path of an error response", "/" + kMark, "Company=Plain&x=%ZZ").Echoes(),

      // Malformed escapes, NUL and bytes that are not UTF-8.
      Get("a lone % at the end of a query field", "/GetType", "Company=Plain&a=%"),
      Post("% and one hex digit in the body", "/GetMake", std::string("Company_Name=Plain&Veh_Type=%4")),
      Post("% before markup in the body", "/GetMake", "Company_Name=Plain&Veh_Type=%" + kMark),
      Get("a malformed escape in the client", "/GetType", "Company=%E0%A"),
      Post("%00 in fields", "/GetMake", std::string("Company_Name=Plain%00&Veh_Type=PASS%00ENGER")),
      Post("escaped bytes that are not UTF-8", "/GetMake",
           std::string("Company_Name=Plain&Veh_Type=%FF%FE%C3%28%ED%A0%80%C0%AF")),
      Post("raw bytes that are not UTF-8", "/GetMake", std::string("Company_Name=Plain&Veh_Type=\xc3\x28\x80\xff"))
          .Env("QUERY_STRING", "x=\xff\xfe&y=\xed\xa0\x80"),

      // SQL text and LIKE wildcards.
      Get("SQL text as the client", "/GetType", "Company=" + FormEncode(sql_quote)).Body("</html>\r\n"),
      Post("SQL text as the posted client", "/GetMake", With(MakeFields(), "Company_Name", "Plain" + sql_drop)),
      Post("SQL text in the make", "/CheckIfModel", With(ModelFields(), "make", sql_drop)),
      Post("SQL text in the estimate's fields", "/TradeRetail",
           With(With(With(With(EstimateFields(), "make", sql_delete), "Model", sql_delete), "variant", sql_delete),
                "QQCode", sql_delete)).Estimate(),
      Get("% as the client", "/GetType", "Company=%25"),
      Get("_ and % as the client", "/GetType", "Company=P_a%25"),

      // Line breaks where they could end a header.
      Get("CR LF in PATH_INFO", crlf_path, "Company=Plain"),
      Get("CR LF in PATH_INFO of an error response", crlf_path, "Company=Plain&x=%ZZ").Echoes(),
      Get("CR LF in HTTP_HOST", "/GetType", "Company=Branded").Env("HTTP_HOST", "localhost\r\n" + kInjected + ": 1"),
      Get("CR LF in SCRIPT_NAME", "/GetType", "Company=Branded")
          .Env("SCRIPT_NAME", "/cgi-bin/korvan.exe\r\n" + kInjected + ": 1"),

      // Declared and real body lengths.
      Post("declared body over 1 MiB, never sent", "/GetMake", std::string())
          .Env("CONTENT_LENGTH", "1048577").HoldInput()
          .Output(ErrorOutput(TooLarge("1048577"), "/GetMake")),
      Post("declared body of 2 GiB - 1, 300 KB sent", "/GetMake", std::string(300000, 'a'))
          .Env("CONTENT_LENGTH", "2147483647")
          .Output(ErrorOutput(TooLarge("2147483647"), "/GetMake")),
      Post("declared body over 1 MiB with CR LF in the path", "/GetMake\r\n" + kInjected + ": 1", std::string())
          .Env("CONTENT_LENGTH", "1048577").HoldInput()
          .Output(ErrorOutput(TooLarge("1048577"), "/GetMake\r\n" + kInjected + ": 1")),
      Get("negative CONTENT_LENGTH", "/GetMake", "Company=Plain").Env("CONTENT_LENGTH", "-5").HoldInput(),
      Get("CONTENT_LENGTH not a number", "/GetMake", "Company=Plain").Env("CONTENT_LENGTH", "12abc").HoldInput(),
      Get("CONTENT_LENGTH over 32 bits", "/GetMake", "Company=Plain").Env("CONTENT_LENGTH", "99999999999").HoldInput(),
      Get("no CONTENT_LENGTH", "/GetMake", "Company=Plain").Unset("CONTENT_LENGTH").HoldInput(),
      Post("CONTENT_LENGTH beyond the body that arrives", "/GetMake", Encode(MakeFields()))
          .Env("CONTENT_LENGTH", "1000"),

      // Large bodies.
      [] {
        // The real fields come first so that the request still names a client and a type. They
        // take 37 bytes, 38 with the separator.
        std::string body = Encode(MakeFields()) + "&";
        while (body.size() < (1u << 20)) body += "a&";
        // Cuts the body to exactly the limit, the largest size that is not over it. From 38 bytes,
        // steps of two land on 1048576 by themselves; the cut matters once the fields in front
        // have an odd length.
        body.resize(1u << 20);
        return Post("1 MiB of a&a&a", "/GetMake", body);
      }(),
      [] {
        // The make page echoes the type twice: 2 MiB of page.
        std::string body = "Company_Name=Plain&Veh_Type=";
        // Fills the field up to the limit exactly: the text in front takes 28 bytes, so the value
        // is 1048548 characters long.
        body.resize(1u << 20, 'x');
        return Post("1 MiB in one field", "/GetMake", body);
      }(),
      [] {
        std::string body = Encode(MakeFields());
        for (int i = 0; i < 100000; ++i) body += "&f" + std::to_string(i) + "=" + std::to_string(i);
        return Post("100,000 fields", "/GetMake", body);
      }(),
      Post("100,000 empty pieces", "/GetMake", std::string(100000, '&') + Encode(MakeFields())),

      // Registration years that are no year.
      Post("RegYear 99999999999 at the adjustments branch", "/CheckIfAdjustments",
           With(MileageFields(), "RegYear", "99999999999"))
          .Estimate()
          .Output(ErrorOutput("&#39;99999999999&#39; is not a valid integer value", "/CheckIfAdjustments")),
      Post("RegYear 0x7FFFFFFF at the adjustments branch", "/CheckIfAdjustments",
           With(MileageFields(), "RegYear", "0x7FFFFFFF")).Estimate(),
      Post("RegYear -1 at the adjustments branch", "/CheckIfAdjustments", With(MileageFields(), "RegYear", "-1"))
          .Estimate(),
      Post("RegYear with blanks around it on the variant page", "/GetVariant",
           With(VariantFields(), "RegYear", " 2020 ")),
      Post("RegYear 2147483648 on the variant page", "/GetVariant", With(VariantFields(), "RegYear", "2147483648")),
      Post("RegYear 99999999999 on the model page", "/GetModel", With(ModelFields(), "RegYear", "99999999999")),
      Post("RegYear -1 on the mileage page", "/GetMileage", With(MileageFields(), "RegYear", "-1")),
      Post("RegYear 0x7FFFFFFF on the estimate page", "/TradeRetail", With(EstimateFields(), "RegYear", "0x7FFFFFFF"))
          .Estimate(),
      Post("RegYear -1 on the estimate page", "/TradeRetail", With(EstimateFields(), "RegYear", "-1")).Estimate(),

      // Mileage bands and conditions that are no numbers.
      Post("band without parentheses", "/TradeRetail", With(EstimateFields(), "mileage", "HIGH 60001 - 250000"))
          .Estimate(),
      Post("band without a hyphen", "/TradeRetail", With(EstimateFields(), "mileage", "HIGH (60001 250000)"))
          .Estimate(),
      Post("band of a hyphen alone", "/TradeRetail", With(EstimateFields(), "mileage", "(-)")).Estimate(),
      Post("band with its parentheses reversed", "/TradeRetail",
           With(EstimateFields(), "mileage", "HIGH )60001 - 250000(")).Estimate(),
      Post("rdcondition not a number", "/TradeRetail", With(EstimateFields(), "rdcondition", "2x")).Estimate(),
      Post("rdcondition over 32 bits", "/TradeRetail", With(EstimateFields(), "rdcondition", "99999999999"))
          .Estimate(),
      Post("rdcondition of no grade", "/TradeRetail", With(EstimateFields(), "rdcondition", "-1")).Estimate(),

      // Long paths.
      Get("a path of 10,000 characters", "/" + std::string(9999, 'x'), "Company=Plain"),
      Get("a path of 10,000 characters holding markup, in an error response",
          "/" + std::string(9999 - kMark.size(), 'x') + kMark, "Company=Plain&x=%ZZ")
          .Echoes(),
  };

  // Every action path, with the marker in every value at once.
  Fields marked;
  // Includes fields that a given page's form does not post, since a request can send any of them
  // to any path.
  for (const char* name : {"Company_Name", "Veh_Type", "VehicleType", "make", "RegYear", "Model", "ModelCode",
                           "variant", "QQCode", "mileage", "rdcondition"})
    marked.emplace_back(name, kMark);
  // Besides the plain paths, the list has spellings with other letter case, a trailing slash and
  // an escaped letter. Wherever such a path leads, the answer must still hold the marker in its
  // escaped form.
  for (const char* path : {"", "/", "/form", "/search", "/record", "/GetDisclaimer", "/GetType", "/GetMake",
                           "/CheckIfModel", "/GetModel", "/GetVariant", "/CheckIfAdjustments", "/GetMileage",
                           "/TradeRetail", "/gettype", "/TRADERETAIL", "/GetType/", "/Get%54ype"}) {
    Hostile row = Post(std::string("every value marked on path '") + path + "'", path, marked)
                      .Env("HTTP_HOST", kMark)
                      .Env("SCRIPT_NAME", marked_script)
                      .Echoes();
    // Post leaves the query empty, so it is set here. The marker then names the client in the
    // query as well as in the body, and it matches a real row, the third client that SetUp adds.
    row.call.query = "Company=" + FormEncode(kMark);
    std::string lower = path;
    // The cast is needed because tolower is undefined for a negative char. Lower case lets
    // "/TRADERETAIL" count a hit like "/TradeRetail".
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "/traderetail" || lower == "/checkifadjustments") row.Estimate();
    rows.push_back(row);
  }
  return rows;
}

// The statements that list a database's schema, its tables and a table's
// columns, as each backend keeps its catalogue.
struct Catalogue {
  // A table's name is placed between columns_before and columns_after, inside the quotes that the
  // first ends with and the second begins with.
  std::string schema, tables, columns_before, columns_after;
};
const Catalogue& CatalogueOf(const Site& site) {
  // SQLite keeps the text of each CREATE statement in sqlite_master, so this one query covers
  // tables, indexes, views and triggers.
  static const Catalogue sqlite = {"SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name",
                                   "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
                                   "SELECT name FROM pragma_table_info('", "') ORDER BY cid"};
  // PostgreSQL has no single table of that kind, so the parts are joined from several catalogues.
  // UNION ALL needs the same number of columns in each part, which is why the index and function
  // parts are filled up with NULL to five.
  static const Catalogue postgres = {
      "SELECT 'column', table_name, column_name, data_type, column_default FROM information_schema.columns "
      "WHERE table_schema = 'public' "
      "UNION ALL SELECT 'index', tablename, indexname, indexdef, NULL FROM pg_indexes WHERE schemaname = 'public' "
      "UNION ALL SELECT 'trigger', event_object_table, trigger_name, event_manipulation, action_statement "
      "FROM information_schema.triggers WHERE trigger_schema = 'public' "
      "UNION ALL SELECT 'function', p.proname, pg_get_function_identity_arguments(p.oid), pg_get_functiondef(p.oid), "
      "NULL FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'public' "
      "ORDER BY 1, 2, 3, 4",
      "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE TABLE' "
      "ORDER BY table_name",
      "SELECT column_name FROM information_schema.columns WHERE table_schema = 'public' AND table_name = '",
      "' ORDER BY ordinal_position"};
  return site.backend() == Backend::Sqlite ? sqlite : postgres;
}

// SqlRows returns text within single quotes, which must go before a name is put into a further
// query: the 11 characters of 'kv_Client' with its quotes become the 9 of the name. Quotes doubled
// inside a cell are left as they are.
std::string Unquoted(const std::string& cell) { return cell.size() >= 2 ? cell.substr(1, cell.size() - 2) : cell; }

// Every table in a fixed order, every column but kv_Client.HitCount, and the
// schema itself. The hit history counts with the counter (HitCounts).
std::string DumpDatabase(const Site& site) {
  const Catalogue& catalogue = CatalogueOf(site);
  std::string dump;
  for (const auto& row : site.SqlRows(catalogue.schema)) {
    for (const auto& cell : row) dump += cell + "|";
    dump += "\n";
  }
  for (const auto& table : site.SqlRows(catalogue.tables)) {
    std::string name = Unquoted(table[0]);
    // The history table is left out because an estimate may add to it. Its sums are checked in
    // HitCounts, so a change there is still noticed. SameText is used because PostgreSQL folds
    // unquoted names to lower case, while SQLite keeps them as written.
    if (SameText(name, "kv_HitDay")) continue;
    std::string columns;
    int count = 0;
    for (const auto& column : site.SqlRows(catalogue.columns_before + name + catalogue.columns_after)) {
      std::string column_name = Unquoted(column[0]);
      if (SameText(name, "kv_Client") && SameText(column_name, "HitCount")) continue;
      // The name is quoted so that it is taken with exactly the spelling the catalogue gave. The
      // count rises only for columns that are selected, so the order built from it never refers to
      // one left out.
      columns += (count++ ? ", " : "") + ("\"" + column_name + "\"");
    }
    std::string order;
    // Sorts by every selected column, as in "1, 2, 3" for three of them. Without it a counted hit
    // could change the dump, since an update in PostgreSQL may move a row within its table; rows
    // that tie on all columns print alike.
    for (int i = 1; i <= count; ++i) order += (i > 1 ? ", " : "") + std::to_string(i);
    dump += "table " + name + "\n";
    for (const auto& row : site.SqlRows("SELECT " + columns + " FROM \"" + name + "\" ORDER BY " + order)) {
      for (const auto& cell : row) dump += cell + "|";
      dump += "\n";
    }
  }
  return dump;
}

// Each client's counter; and the hits of its history, which must agree.
std::map<std::string, long long> HitCounts(const Site& site) {
  std::map<std::string, long long> hits;
  // These are the IDs that SetUp gives its clients. A client added there must be added here, or
  // its hits go unchecked.
  for (const char* id : {"1", "2", "3", "4"}) {
    // The 0 in front makes an empty value read as zero, where stoll alone would throw; "7" becomes
    // "07", which is still 7. The sum below needs this for a client with no history, as SQL gives
    // NULL for a sum over no rows.
    hits[id] = std::stoll("0" + site.SqlValue(std::string("SELECT HitCount FROM kv_Client WHERE ID = ") + id));
    EXPECT_EQ(std::stoll("0" + site.SqlValue(std::string("SELECT sum(Hits) FROM kv_HitDay WHERE ClientID = ") + id)),
              hits[id])
        << "client " << id << ": the hit history and the counter disagree";
  }
  return hits;
}

// Why the output is not a well-formed response; empty when it is.
std::string Malformed(const std::string& output) {
  // Returns the first reason found, so the order of the checks matters: the later ones rely on the
  // Status prefix and on the end of the header block having been found.
  if (output.rfind("Status: ", 0) != 0) return "it does not begin with a Status line";
  size_t end = output.find("\r\n\r\n");
  if (end == std::string::npos) return "its header block does not end in an empty line";
  // The head keeps the line break of its last header, so the loop below finds every line by its
  // ending. The body starts after all four bytes of the empty line.
  std::string head = output.substr(0, end + 2), body = output.substr(end + 4);
  std::optional<std::string> content_length;
  for (size_t start = 0, at; (at = head.find("\r\n", start)) != std::string::npos; start = at + 2) {
    std::string line = head.substr(start, at - start);
    // Lines are split at CR LF pairs, so a single CR or LF stays inside a line. It is refused
    // because some servers and browsers take it for a line end.
    if (line.find_first_of("\r\n") != std::string::npos) return "a header line holds a lone CR or LF: " + line;
    size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return "a header line has no name: " + line;
    std::string name = line.substr(0, colon);
    for (char c : name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return "a header name is no token: " + line;
    if (name == kInjected) return "a request value made a header line: " + line;
    // The space after the colon is kept, and the comparison below expects exactly that one space:
    // a body of 9 bytes needs " 9".
    if (name == "Content-Length") content_length = line.substr(colon + 1);
  }
  // "Status: " is 8 characters long, so "Status: 200 OK" gives "200". With nothing after the
  // prefix the three characters would run into the line break, and the digit checks refuse them.
  std::string status = head.substr(8, 3);
  if (status.size() != 3 || !std::isdigit(static_cast<unsigned char>(status[0])) ||
      !std::isdigit(static_cast<unsigned char>(status[1])) || !std::isdigit(static_cast<unsigned char>(status[2])))
    return "the Status line has no status code";
  if (!body.empty() && !content_length) return "a body without a Content-Length line";
  if (content_length && *content_length != " " + std::to_string(body.size()))
    return "Content-Length" + *content_length + " for a body of " + std::to_string(body.size()) + " bytes";
  return "";
}

// Why standard error is not one line per failure; empty when it is.
std::string MalformedLog(const std::string& log) {
  if (log.empty()) return "";
  // Checked first because the loop below looks only at lines that end in a line feed; an
  // unfinished last line would otherwise be passed over.
  if (log.back() != '\n') return "standard error does not end with a line feed";
  // The prefix compared is 8 characters long. A request value logged with its line break intact
  // would start a line without it, and so be caught here.
  for (size_t start = 0, at; (at = log.find('\n', start)) != std::string::npos; start = at + 1)
    if (log.compare(start, 8, "korvan: ") != 0) return "a line of standard error is no failure line: " + log.substr(start, 200);
  return "";
}

class HostileRequests : public ::testing::TestWithParam<std::tuple<SiteKind, Hostile>> {
 protected:
  // Each pairing of site and row gets a new site with its own data, so what one request does can't
  // show in the dump of another.
  void SetUp() override {
    KORVAN_SKIP_UNLESS_READY(std::get<0>(GetParam()));
    site_ = std::make_unique<Site>(std::get<0>(GetParam()));
    // The third client bears the marker as both name and title, so that a request naming it
    // reaches a client's own pages with markup to escape. The IDs must agree with the list in
    // HitCounts.
    site_->Sql(ClientRow(ClientSpec(1, "Plain")) +
               ClientRow(ClientSpec(2, "Branded").Title("Branded Motors").Logo().QQLogo().StyleSheet()) +
               ClientRow(ClientSpec(3, kMark).Title(kMark).Disclaimer().Logo().QQLogo().StyleSheet()) +
               ClientRow(ClientSpec(4, "Careful").Disclaimer()) + WizardCatalogue());
    site_->WriteFile("Disclaimer/Careful.txt", "Estimates only.\n");
  }
  std::unique_ptr<Site> site_;
};

TEST_P(HostileRequests, AnswerWellAndChangeNothing) {
  const Hostile& row = std::get<1>(GetParam());
  // Both readings must come before the request, and exactly one request may run between them and
  // the readings at the end, as the limit of one hit is for a single request.
  const std::string before = DumpDatabase(*site_);
  const std::map<std::string, long long> hits_before = HitCounts(*site_);

  CgiResult r = site_->Run(row.call);

  EXPECT_FALSE(r.hung) << row.name;
  EXPECT_EQ(r.exit_code, 0) << row.name << "\nstandard error: " << r.log.substr(0, 500);
  EXPECT_EQ(Malformed(r.output), "") << row.name << "\n" << r.output.substr(0, 600);
  EXPECT_EQ(MalformedLog(r.log), "") << row.name;
  // The fragments are parts of the marker, so a partly escaped value is caught as well. The
  // upper-case one covers a value whose case was changed on its way to the page.
  for (const char* raw : {"<zq", "<ZQ", "\"'>"})
    EXPECT_EQ(r.output.find(raw), std::string::npos)
        << row.name << ": " << raw << " unescaped at byte " << r.output.find(raw) << ": "
        << r.output.substr(r.output.find(raw) < 80 ? 0 : r.output.find(raw) - 80, 160);
  if (row.echoes) {
    EXPECT_NE(r.output.find(kMarkEscaped), std::string::npos)
        << row.name << ": the page does not echo the value\n" << r.output.substr(0, 1500);
  }
  if (row.want_output) {
    EXPECT_EQ(r.output, *row.want_output) << row.name;
  }
  if (row.want_body) {
    EXPECT_EQ(r.Body(), *row.want_body) << row.name;
  }

  EXPECT_EQ(DumpDatabase(*site_), before) << row.name << ": the database changed";
  const std::map<std::string, long long> hits_after = HitCounts(*site_);
  long long counted = 0;
  // Two limits are needed. If one estimate counted for two clients, each would show an allowed
  // rise of 1, and only the total of 2 would fail. A counter that went down fails here, as the
  // difference is neither 0 nor 1.
  for (const auto& [id, hits] : hits_after) {
    long long added = hits - hits_before.at(id);
    EXPECT_TRUE(added == 0 || (row.estimate && added == 1))
        << row.name << ": client " << id << "'s hit counter went from " << hits_before.at(id) << " to " << hits;
    counted += added;
  }
  EXPECT_LE(counted, 1) << row.name << ": more than one hit counted";
}

// GoogleTest needs every name in a suite to be unique, so the site is added to the row's name, and
// two rows must not have names that TestNameOf turns into the same text.
struct HostileNamer {
  std::string operator()(const ::testing::TestParamInfo<std::tuple<SiteKind, Hostile>>& info) const {
    return TestNameOf(std::get<1>(info.param).name) + "_" + SiteName(std::get<0>(info.param));
  }
};

// Combine runs every row on every site, so one more row adds as many tests as there are sites.
INSTANTIATE_TEST_SUITE_P(EveryBackend, HostileRequests, ::testing::Combine(EverySite(), ::testing::ValuesIn(Rows())),
                         HostileNamer());

}  // namespace
}  // namespace korvan_test
