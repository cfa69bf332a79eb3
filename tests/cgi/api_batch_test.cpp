// korvan-api's estimates in a batch: each item answered exactly as
// /v1/estimate answers the same values, a bad item spoiling only its own
// place, the valued items counted as hits, and bodies that are too large
// or not the right JSON refused whole, before anything is counted.
#include "tests/cgi/api_site.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvan_test {
namespace {

class ApiBatch : public ApiSite {};

// One item of a batch and the query of the same request to /v1/estimate
// (empty where no single request means the same).
struct Item {
  std::string json;
  std::string query;
  bool valued;
};

std::string Body(const std::vector<Item>& items) {
  std::string body = "{\"items\":[";
  for (const Item& item : items) body += item.json + ",";
  if (!items.empty()) body.pop_back();
  return body + "]}";
}

TEST_P(ApiBatch, EachItemIsItsOwnEstimateAndOnlyValuedItemsCount) {
  const std::string y2 = YearsAgo(2), y3 = YearsAgo(3);
  const std::vector<Item> items = {
      {R"j({"vehicle":"ARV001","year":")j" + y2 + R"j(","mileage":"HIGH (60001 - 250000)","condition":"AV"})j",
       "vehicle=ARV001&year=" + y2 + "&mileage=HIGH+(60001+-+250000)&condition=AV", true},
      // The year as a number, the band in small letters.
      {R"j({"vehicle":"ARV002","year":)j" + y2 + R"j(,"mileage":"low (0 - 20000)","condition":"VG"})j",
       "vehicle=ARV002&year=" + y2 + "&mileage=low+(0+-+20000)&condition=VG", true},
      {R"j({"vehicle":"NOPE","year":")j" + y2 + R"j("})j", "vehicle=NOPE&year=" + y2, false},
      {R"j({"year":")j" + y2 + R"j("})j", "year=" + y2, false},
      {R"j({"vehicle":"ARV001","year":")j" + y2 + R"j(","mileage":"LOW (0 - 20000)","condition":"XX"})j",
       "vehicle=ARV001&year=" + y2 + "&mileage=LOW+(0+-+20000)&condition=XX", false},
      // Offered, but without a value in the latest period.
      {R"j({"vehicle":"ARV003","year":")j" + y2 + R"j(","mileage":"LOW (0 - 20000)","condition":"GO"})j",
       "vehicle=ARV003&year=" + y2 + "&mileage=LOW+(0+-+20000)&condition=GO", false},
      {R"j({"vehicle":"KES002","year":")j" + y3 + R"j(","condition":"PO"})j",
       "vehicle=KES002&year=" + y3 + "&condition=PO", true},
      {R"j({"vehicle":"<script>","year":")j" + y2 + R"j("})j", "vehicle=%3Cscript%3E&year=" + y2, false},
      // The same vehicle twice is two estimates.
      {R"j({"vehicle":"KES002","year":")j" + y3 + R"j("})j", "vehicle=KES002&year=" + y3, true},
  };
  ApiResult batch = Post("/v1/estimates", Body(items));
  ASSERT_EQ(batch.status, 200) << batch.run.output;
  EXPECT_EQ(batch.Header("Content-Type"), "application/json; charset=utf-8");
  ASSERT_EQ(batch.json["items"].size(), items.size()) << batch.body;
  // Counted together, once the answers are made: the valued items only.
  EXPECT_EQ(Hits(1), "4");
  EXPECT_EQ(DayHits(1), "4");
  EXPECT_EQ(batch.run.log, "");
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(items[i].json);
    ApiResult single = Get("/v1/estimate", items[i].query);
    EXPECT_EQ(single.status == 200, items[i].valued) << single.body;
    EXPECT_EQ(batch.json["items"][i], single.json);
  }
  EXPECT_EQ(batch.body.find("<script>"), std::string::npos) << "what an item sent is never written back";
}

// Items that no single request could send: each gets its own 400, the
// others their estimates.
TEST_P(ApiBatch, ItemsOfTheWrongShapeAreProblemsOfTheirOwn) {
  const std::string y3 = YearsAgo(3);
  const std::string good = R"j({"vehicle":"KES002","year":)j" + y3 + "}";
  struct Case {
    std::string item, parameter;
  };
  const std::vector<Case> cases = {
      {"\"KES002\"", ""},
      {"[\"KES002\"," + y3 + "]", ""},
      {"null", ""},
      {R"j({"vehicle":"KES002","year":)j" + y3 + ".5}", "year"},
      {R"j({"vehicle":"KES002","year":true})j", "year"},
      {R"j({"vehicle":["KES002"],"year":)j" + y3 + "}", "vehicle"},
      {R"j({"vehicle":{"code":"KES002"},"year":)j" + y3 + "}", "vehicle"},
      {R"j({"vehicle":"KES002","year":-)j" + y3 + "}", "year"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ApiResult r = Post("/v1/estimates", "{\"items\":[" + good + "," + c.item + "," + good + "]}");
    ASSERT_EQ(r.status, 200) << r.body;
    const Json& answers = r.json["items"];
    ASSERT_EQ(answers.size(), 3u) << r.body;
    EXPECT_EQ(answers[1]["status"], 400) << r.body;
    EXPECT_EQ(answers[1]["type"], "about:blank");
    if (c.parameter.empty())
      EXPECT_FALSE(answers[1].contains("parameter")) << r.body;
    else
      EXPECT_EQ(answers[1]["parameter"], c.parameter) << r.body;
    EXPECT_EQ(answers[0]["trade"], Json::parse(R"j({"min":5985,"max":6615})j"));
    EXPECT_EQ(answers[2], answers[0]);
  }
  EXPECT_EQ(Hits(1), std::to_string(2 * cases.size()));
}

std::string Items(size_t count, const std::string& item) {
  std::string body = "{\"items\":[";
  for (size_t i = 0; i < count; ++i) body += (i ? "," : "") + item;
  return body + "]}";
}

// A body refused whole: nothing of it is valued, nothing counted.
TEST_P(ApiBatch, BodiesTooLargeOrNotABatchAreRefused) {
  const std::string item = R"j({"vehicle":"KES002","year":)j" + YearsAgo(3) + "}";
  const std::string padded = R"j({"vehicle":"KES002","year":)j" + YearsAgo(3) + ",\"note\":\"" +
                             std::string(700, 'x') + "\"}";
  struct Case {
    std::string name, body;
    std::map<std::string, std::string> env;
    int status;
  };
  const std::vector<Case> cases = {
      {"101 items", Items(101, item), {}, 413},
      {"a body over 64 KiB", Items(95, padded), {}, 413},
      // The length is read before the body: a program that read this one
      // would wait for bytes that never come.
      {"a length over the limit, body not sent", "", {{"CONTENT_LENGTH", "10000000"}}, 413},
      {"a length beyond an int", "", {{"CONTENT_LENGTH", "99999999999"}}, 413},
      {"no body", "", {}, 400},
      {"malformed JSON", "{\"items\":[" + item, {}, 400},
      {"not UTF-8", "{\"items\":[\"\xff\"]}", {}, 400},
      {"items not an array", "{\"items\":" + item + "}", {}, 400},
      {"no items", "{\"item\":[" + item + "]}", {}, 400},
      {"an array, not an object", "[" + item + "]", {}, 400},
      {"nested 30000 deep", std::string(30000, '[') + std::string(30000, ']'), {}, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiCallSpec call{"/v1/estimates", "", key_, "POST", c.env, c.body};
    call.hold_input_open = true;
    ApiResult r = CallApi(*site_, call);
    EXPECT_EQ(r.status, c.status) << r.run.output;
    EXPECT_EQ(r.Header("Content-Type"), "application/problem+json");
    EXPECT_EQ(r.json["status"], c.status) << r.body;
    EXPECT_FALSE(r.json.contains("parameter")) << r.body;
    EXPECT_EQ(r.run.log, "") << "a caller's mistake is no failure of the program";
  }
  EXPECT_EQ(Hits(1), "0");
  // At the limits: 100 items, and a body of exactly 64 KiB.
  ApiResult hundred = Post("/v1/estimates", Items(100, item));
  EXPECT_EQ(hundred.status, 200);
  EXPECT_EQ(hundred.json["items"].size(), 100u);
  EXPECT_EQ(Hits(1), "100");
  std::string full = Items(1, item);
  full.insert(full.size() - 1, std::string(64 * 1024 - full.size(), ' '));
  EXPECT_EQ(Post("/v1/estimates", full).status, 200);
}

// A body is one JSON value and nothing after it but white space, and no
// object of it names a member twice: a partner whose program appends a
// NUL (a C string's end) or repeats a member must not be valued, and
// billed, for what korvan-api guessed the body meant.
TEST_P(ApiBatch, BodiesWithMoreThanOneReadingAreRefused) {
  const std::string year = YearsAgo(3);
  const std::string item = R"j({"vehicle":"KES002","year":)j" + year + "}";
  const std::string batch = Items(1, item);
  const std::string nul(1, '\0');
  const std::string holds_nul = "The body is not well-formed JSON: it holds a NUL byte.";
  const std::string not_json = "The body is not well-formed JSON.";
  struct Case {
    std::string name, body;
    int status;
    std::string detail = "";
    std::string member = "";  // the parameter of a member given twice
  };
  const std::vector<Case> cases = {
      {"a NUL, then 60 KB of garbage", batch + nul + std::string(60 * 1024, '#'), 400, holds_nul},
      {"a NUL alone after the value", batch + nul, 400, holds_nul},
      {"white space, then a NUL", batch + " \r\n" + nul, 400, holds_nul},
      {"a NUL, then a second batch", batch + nul + batch, 400, holds_nul},
      {"a NUL inside a string", R"j({"items":[{"vehicle":"KES002)j" + nul + R"j(x","year":)j" + year + "}]}", 400,
       holds_nul},
      {"garbage after the value", batch + "garbage", 400, not_json},
      {"two JSON values", batch + batch, 400, not_json},
      {"a second value after white space", batch + "\n{}", 400, not_json},
      {"items twice", "{\"items\":[" + item + "],\"items\":[" + item + "," + item + "]}", 400,
       "The member items is given twice.", "items"},
      {"vehicle twice inside an item",
       "{\"items\":[" + item + R"j(,{"vehicle":"KES002","year":)j" + year + R"j(,"vehicle":"KES001"}]})j", 400,
       "The member vehicle is given twice.", "vehicle"},
      {"year twice, once as a number, once as text",
       R"j({"items":[{"vehicle":"KES002","year":)j" + year + R"j(,"year":")j" + year + R"j("}]})j", 400,
       "The member year is given twice.", "year"},
      {"a duplicate deep in a member the batch ignores",
       R"j({"items":[{"vehicle":"KES002","year":)j" + year + R"j(,"note":[{"seen":{"by":1,"by":2}}]}]})j", 400,
       "The member by is given twice.", "by"},
      {"white space around the value", " \t\r\n" + batch + " \t\r\n", 200},
      // One name in sibling objects, or in an object and one inside it, is
      // no member given twice.
      {"one name at two depths and in two items",
       "{\"items\":[" + item + R"j(,{"vehicle":"KES002","year":)j" + year + R"j(,"items":{"items":[]}}]})j", 200},
  };
  int hits = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiResult r = Post("/v1/estimates", c.body);
    EXPECT_EQ(r.status, c.status) << r.run.output;
    EXPECT_EQ(r.run.log, "") << "a caller's mistake is no failure of the program";
    const int counted = std::stoi(Hits(1)) - hits;
    hits += counted;
    if (c.status == 200) {
      EXPECT_EQ(counted, static_cast<int>(r.json["items"].size()));
    } else {
      EXPECT_EQ(counted, 0) << "a body refused is neither valued nor billed";
      EXPECT_EQ(r.Header("Content-Type"), "application/problem+json");
      EXPECT_EQ(r.json["status"], c.status) << r.body;
      EXPECT_EQ(r.json["detail"], c.detail) << r.body;
    }
    if (c.member.empty())
      EXPECT_FALSE(r.json.contains("parameter")) << r.body;
    else
      EXPECT_EQ(r.json["parameter"], c.member) << r.body;
  }
  EXPECT_EQ(hits, 3);
  EXPECT_EQ(DayHits(1), std::to_string(hits));
}

// The batch's hits are counted whole or not at all: when the third fails,
// the first two are taken back and the answer is a failure, and the
// connection is left without a transaction for the next request (the
// same process serves it under FastCGI).
TEST_P(ApiBatch, HitsAreCountedInOneTransaction) {
  site_->Sql(site_->Either(
      "CREATE TRIGGER stop_third BEFORE UPDATE OF HitCount ON kv_Client WHEN NEW.HitCount = 3 "
      "BEGIN SELECT RAISE(ABORT, 'the third hit'); END;",
      "CREATE FUNCTION stop_third() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.HitCount = 3 THEN RAISE EXCEPTION 'the third hit'; END IF; RETURN NEW; END $$;"
      "CREATE TRIGGER stop_third BEFORE UPDATE ON kv_Client FOR EACH ROW EXECUTE FUNCTION stop_third();"));
  const std::string four = Items(4, R"j({"vehicle":"KES002","year":)j" + YearsAgo(3) + "}");
  ApiResult failed = Post("/v1/estimates", four);
  EXPECT_EQ(failed.status, 500) << failed.body;
  EXPECT_NE(failed.run.log.find("the third hit"), std::string::npos) << failed.run.log;
  EXPECT_EQ(Hits(1), "0");
  EXPECT_EQ(DayHits(1), "0");
  site_->Sql("DROP TRIGGER stop_third" + site_->Either("", " ON kv_Client") + ";");
  EXPECT_EQ(Post("/v1/estimates", four).status, 200);
  EXPECT_EQ(Hits(1), "4");
  EXPECT_EQ(DayHits(1), "4");
}

TEST_P(ApiBatch, AsksForAKeyAndForPost) {
  const std::string body = Items(1, R"j({"vehicle":"KES002","year":)j" + YearsAgo(3) + "}");
  ApiResult no_key = CallApi(*site_, {"/v1/estimates", "", "", "POST", {}, body});
  EXPECT_EQ(no_key.status, 401);
  for (const char* method : {"GET", "HEAD", "PUT"}) {
    ApiResult r = CallApi(*site_, {"/v1/estimates", "", key_, method, {}, body});
    EXPECT_EQ(r.status, 405) << method;
    EXPECT_EQ(r.Header("Allow"), "POST") << method;
  }
  EXPECT_EQ(Hits(1), "0");
}

INSTANTIATE_TEST_SUITE_P(EveryBackend, ApiBatch, EverySite(), SiteNamer());

}  // namespace
}  // namespace korvan_test
