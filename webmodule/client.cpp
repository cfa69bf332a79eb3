// The client profile: the client's row of kv_Client, and its hit counter.
#include "base/text.h"
#include "webmodule/TestF.h"

namespace {

void ResetProfile(COMPANY& company) {
  company.ID = -1;
  company.Name.clear();
  company.Title.clear();
  company.Disclaimer = company.Logo = company.QQLogo = company.StyleSheet = false;
  company.ShowTrade = company.ShowRetail = false;
}

}  // namespace

bool TWebModule1::CheckExists(COMPANY& company) {
  bool found = false;
  company.ID = StrToIntDef(company.Name, -1);
  try {
    // A client text that reads as an integer (other than -1) is an id;
    // anything else is a name, matched with LIKE.
    if (company.ID == -1) {
      ADOQuery1.SetStatement(db::Statement::ClientByName);
      ADOQuery1.AddText(company.Name);
    } else {
      ADOQuery1.SetStatement(db::Statement::ClientById);
      ADOQuery1.AddInteger(company.ID);
    }
    ADOQuery1.Open();
    if (ADOQuery1.RecordCount() < 1) {
      ResetProfile(company);
      AddContent("</html>");
    } else {
      company.ID = ADOQuery1.AsInteger("ID");
      company.Name = ADOQuery1.AsString("Name");
      company.Disclaimer = ADOQuery1.AsBoolean("Disclaimer");
      company.Logo = ADOQuery1.AsBoolean("Logo");
      company.QQLogo = ADOQuery1.AsBoolean("QQLogo");
      company.StyleSheet = ADOQuery1.AsBoolean("StyleSheet");
      company.Title = ADOQuery1.AsString("Title");
      company.ShowTrade = ADOQuery1.AsBoolean("ShowTrade");
      company.ShowRetail = ADOQuery1.AsBoolean("ShowRetail");
      found = true;
    }
    ADOQuery1.Close();
  } catch (const std::exception& error) {
    // A lookup that fails is a client not found; the page stays empty.
    LogCaught("client lookup", error);
  }
  return found;
}

void TWebModule1::UpdateHitCount(const COMPANY& company) {
  ADOQuery1.SetProcedure("KV_UpdateCounter");
  ADOQuery1.AddInteger(company.ID);
  ADOQuery1.ExecSQL();
}
