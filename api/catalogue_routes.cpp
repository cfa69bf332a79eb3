// The lists: the same statements and the same rules as the wizard's pages,
// so that a partner's form offers exactly what the wizard offers.
#include "api/catalogue_rules.h"
#include "api/routes.h"

#include "base/text.h"
#include "db/query.h"
#include "pages/condition_descriptions.h"
#include "webmodule/wizard_rules.h"

namespace {

// The first column of every row of `query`, opened.
std::vector<std::string> FirstColumn(db::Query& query) {
  query.Open();
  std::vector<std::string> values;
  for (query.First(); !query.Eof(); query.Next()) values.push_back(query.AsString(size_t{0}));
  return values;
}

}  // namespace

Json TypesRoute(const ApiCall&) {
  Json types = Json::array();
  for (const VehicleType& type : kVehicleTypes)
    types.push_back({{"code", type.code}, {"name", type.name}, {"has_models", TypeHasModels(type.code)}});
  return {{"types", types}};
}

// The wizard offers the same years whatever the type.
Json YearsRoute(const ApiCall& call) {
  call.TypeCode();
  Json years = Json::array();
  for (const std::string& year : OfferedYears(call.connection())) years.push_back(StrToInt(year));
  return {{"years", years}};
}

// The wizard asks make and year on one page: its make list is the type's.
Json MakesRoute(const ApiCall& call) {
  std::string type = call.TypeCode();
  call.Year();
  db::Query query(call.connection());
  query.SetStatement(db::Statement::MakeList);
  query.AddText(type);
  query.Open();
  Json makes = Json::array();
  for (query.First(); !query.Eof(); query.Next())
    makes.push_back({{"code", query.AsString("code")}, {"name", query.AsString("name")}});
  return {{"makes", makes}};
}

Json ModelsRoute(const ApiCall& call) {
  std::string type = call.TypeCode();
  if (!TypeHasModels(type))
    throw ApiProblem(400, "Vehicles of type C have no models: ask for their variants without a model.", "type");
  std::string year = call.Year();
  std::string make = call.MakeCode();
  db::Query query(call.connection());
  query.SetStatement(db::Statement::ModelList);
  query.AddInteger(StrToInt(year));
  query.AddText(make);
  query.AddText(type);
  Json models = Json::array();
  for (const std::string& name : FirstColumn(query))
    models.push_back({{"code", ModelCodeOfName(call.connection(), type, make, name, year)}, {"name", name}});
  return {{"models", models}};
}

Json VariantsRoute(const ApiCall& call) {
  // Every parameter is read before the catalogue is asked about any.
  std::string type = call.TypeCode();
  std::string year = call.Year();
  std::string model;
  if (TypeHasModels(type))
    model = call.Required("model");
  else if (!call.Optional("model").empty())
    throw ApiProblem(400, "Vehicles of type C have no models: leave the parameter model out.", "model");
  std::string make = call.MakeCode();
  if (TypeHasModels(type)) {
    db::Query known(call.connection());
    known.SetStatement(db::Statement::ModelByCode);
    known.AddText(type);
    known.AddText(make);
    known.AddText(model);
    known.Open();
    if (known.RecordCount() < 1) throw ApiProblem(404, "The catalogue has no model of that code for that make.");
  }
  db::Query query(call.connection());
  if (TypeHasModels(type)) {
    query.SetStatement(db::Statement::VariantsByModel);
    query.AddText(type);
    query.AddText(make);
    query.AddText(model);
  } else {
    query.SetStatement(db::Statement::VariantsByMake);
    query.AddText(type);
    query.AddText(make);
  }
  query.AddInteger(StrToInt(year));
  const VehicleCodeRule rule(call.connection(), type, year);
  Json variants = Json::array();
  for (const std::string& name : FirstColumn(query))
    variants.push_back({{"vehicle", rule.CodeOf(make, model, name)}, {"name", name}});
  return {{"variants", variants}};
}

Json MileageBandsRoute(const ApiCall& call) {
  std::string type = call.TypeCode();
  std::string year = call.Year();
  const bool applies = KilometresApply(call.connection(), type, year);
  Json bands = Json::array();
  if (applies) {
    for (const std::string& band : MileageBands(call.connection(), type, year))
      bands.push_back({{"band", band}, {"default", IsDefaultBand(band)}});
  }
  return {{"applies", applies}, {"bands", bands}};
}

Json ConditionsRoute(const ApiCall&) {
  const std::vector<ConditionDescription> texts = ConditionDescriptionTexts();
  Json conditions = Json::array();
  for (size_t i = 0; i < texts.size() && i < std::size(kConditionGrades); ++i)
    conditions.push_back(
        {{"code", kConditionGrades[i].code}, {"name", texts[i].name}, {"description", texts[i].points}});
  return {{"conditions", conditions}};
}
