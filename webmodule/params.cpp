// Reading the request into the state fields, and the hidden inputs that
// carry them to the next page.
#include "base/text.h"
#include "webmodule/TestF.h"
#include "wizard/catalogue.h"

void TWebModule1::GetParams() {
  Company.Name = Request_.QueryField("Company");
  if (Company.Name.empty()) Company.Name = Request_.ContentField("Company_Name");
  TypeCode = Request_.ContentField("VehicleType");
  TypeName = Request_.ContentField("Veh_Type");
  MakeName = Request_.ContentField("make");

  // The make code is looked up again on every request, also for an empty
  // name.
  LookUpMakeCode();
  RegYear = Request_.ContentField("RegYear");
  ModelName = Request_.ContentField("Model");
  ModelCode = Request_.ContentField("ModelCode");
  VariantName = Request_.ContentField("variant");
  Mileage = Request_.ContentField("mileage");
  VehicleCode = Request_.ContentField("QQCode");
  MileageRange = Request_.ContentField("mileage");
}

void TWebModule1::LookUpMakeCode() { MakeCode = wizard::MakeCodeOfName(ADOConnection1, MakeName); }

void TWebModule1::AddHiddenInput(const PageText& name, const std::string& value) {
  AddContent("<input type=\"hidden\" id=\"" + name + "\" name=\"" + name + "\" value=\"" +
             PageText::Escaped(value) + "\">");
}

void TWebModule1::AddHiddenValues() {
  AddHiddenInput("Company_Name", Company.Name);
  if (Stage >= 2) {
    AddHiddenInput("Veh_Type", TypeName);
    AddHiddenInput("VehicleType", TypeCode);
  }
  if (Stage >= 3) {
    AddHiddenInput("RegYear", RegYear);
    AddHiddenInput("make", MakeName);
    AddHiddenInput("VehicleMake", MakeCode);
  }
  if (Stage >= 4) {
    AddHiddenInput("ModelCode", ModelCode);
    AddHiddenInput("Model", ModelName);
  }
  if (Stage >= 5) {
    AddHiddenInput("Variant", VariantName);
    AddHiddenInput("QQCode", VehicleCode);
    AddHiddenInput("exact", Exact);
    AddHiddenInput("conditioncode", ConditionCode);
    AddHiddenInput("MileageB", Mileage);
    AddHiddenInput("Condition", Condition);
    // A second "exact" line, the same as the first; no request reads it.
    AddHiddenInput("exact", Exact);
  }
}
