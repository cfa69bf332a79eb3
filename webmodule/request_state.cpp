#include "webmodule/request_state.h"

void RequestState::Read(const TWebRequest& request, const MakeCodeLookup& make_code_of) {
  company_.Name = request.QueryField("Company");
  if (company_.Name.empty()) company_.Name = request.ContentField("Company_Name");
  type_code_ = request.ContentField("VehicleType");
  type_name_ = request.ContentField("Veh_Type");
  make_name_ = request.ContentField("make");
  make_code_ = make_code_of(make_name_);
  reg_year_ = request.ContentField("RegYear");
  model_name_ = request.ContentField("Model");
  model_code_ = request.ContentField("ModelCode");
  variant_name_ = request.ContentField("variant");
  mileage_ = request.ContentField("mileage");
  vehicle_code_ = request.ContentField("QQCode");
  mileage_range_ = request.ContentField("mileage");
}
