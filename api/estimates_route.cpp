// Estimates in a batch: a partner that values many vehicles at once (a
// dealer's stock) sends them in one request instead of one request each.
// Each item is read, checked and answered exactly as /v1/estimate would
// answer it, so a bad item spoils only its own place in the answer. The
// valued items are counted as hits together, after all are answered.
#include "api/body_json.h"
#include "api/routes.h"
#include "wizard/clients.h"

#include <string>

namespace {

// An item's member as a query parameter's text: a string as it is, a whole
// number in digits (a year is naturally written as a number); empty when
// absent or null, which the route reads as missing.
std::string MemberText(const Json& item, std::string_view name) {
  const auto member = item.find(std::string(name));
  if (member == item.end() || member->is_null()) return "";
  if (member->is_string()) return member->get<std::string>();
  if (member->is_number_integer() || member->is_number_unsigned()) return member->dump();
  throw ApiProblem(400, "The member " + std::string(name) + " must be a string or a whole number.",
                   std::string(name));
}

// One item's answer: the estimate, or the problem that ends it.
Json ItemAnswer(const Json& item, const ApiCall& batch, int& valued) {
  try {
    if (!item.is_object())
      throw ApiProblem(400, "Each item must be an object with the members vehicle, year, mileage and condition.");
    const ApiCall call([&item](std::string_view name) { return MemberText(item, name); }, batch.connection(),
                       batch.client());
    Json answer = EstimateAnswer(call);
    ++valued;
    return answer;
  } catch (const ApiProblem& problem) {
    return ProblemJson(problem.status(), problem.what(), problem.parameter());
  }
}

// The body's items, checked for shape and number before any is valued.
Json ItemsOf(std::string_view body) {
  Json request = BodyJson(body);
  if (!request.is_object() || !request.contains("items") || !request["items"].is_array())
    throw ApiProblem(400, "The body must be a JSON object whose member items is an array.");
  Json items = std::move(request["items"]);
  if (items.size() > kMaxBatchItems)
    throw ApiProblem(413, "A batch holds at most " + std::to_string(kMaxBatchItems) +
                              " items: send the rest in another request.");
  return items;
}

}  // namespace

Json EstimatesRoute(const ApiCall& call) {
  const Json items = ItemsOf(call.Body());
  Json answers = Json::array();
  int valued = 0;
  for (const Json& item : items) answers.push_back(ItemAnswer(item, call, valued));
  wizard::CountHits(call.connection(), call.client().id, valued, wizard::Channel::Api);
  return {{"items", std::move(answers)}};
}
