// Reading the request into the request state, and the hidden inputs that
// carry it to the next page.
#include "webmodule/TestF.h"

void TWebModule1::GetParams() {
  state_.Read(Request_, [this](const std::string& make_name) { return MakeCodeOf(make_name); });
}

void TWebModule1::LookUpMakeCode() { state_.SetMakeCode(MakeCodeOf(state_.MakeName())); }

// No order is asked: when several codes share the name, the first row found
// wins.
std::string TWebModule1::MakeCodeOf(const std::string& make_name) {
  ADOQuery1.Close();
  ADOQuery1.SetStatement(db::Statement::MakeCode);
  ADOQuery1.AddText(make_name);
  ADOQuery1.Open();
  std::string code = ADOQuery1.RecordCount() > 0 ? ADOQuery1.AsString("code") : std::string();
  ADOQuery1.Close();
  return code;
}

// The names are the program's own and hold nothing to escape; they go
// through Escaped only because a page line joins nothing but fixed texts
// and escaped values.
void TWebModule1::AddHiddenInput(std::string_view name, const std::string& value) {
  const PageText html_name = PageText::Escaped(name);
  AddContent("<input type=\"hidden\" id=\"" + html_name + "\" name=\"" + html_name + "\" value=\"" +
             PageText::Escaped(value) + "\">");
}

void TWebModule1::AddHiddenValues() {
  for (const HiddenField& field : kHiddenFields)
    if (state_.Stage() >= field.first_stage) AddHiddenInput(field.name, (state_.*field.value)());
}
