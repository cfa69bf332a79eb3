// The disclaimer page: the client's text, with a decline button that steps
// back and an accept button that goes on to the vehicle-type page.
#include "base/text.h"
#include "webmodule/TestF.h"

void TWebModule1::WebModule1GetDisclaimerAction(TWebModuleAction&, TWebRequest& Request,
                                                TWebResponse&, bool&) {
  state_.SetStage(WizardStage::Disclaimer);
  GetParams();
  if (!CheckExists(state_.Company())) return;
  if (ServeAccessiblePage(Request)) return;
  const PageText script = PageText::Escaped(Request.ScriptName());
  AddPageOpening();
  AddContent("<center><h2>DISCLAIMER</h2>");
  AddContent("<TEXTAREA ROWS=15 COLS=50 NAME=\"Disclaimer\" wrap=on readonly>");
  AddFileToContent(state_.Company());
  AddContent("</TEXTAREA>");
  AddHiddenValues();
  AddContent("<SCRIPT LANGUAGE=\"JavaScript\">");
  AddContent("<!-- hide this script tag's contents from old browsers");
  AddContent("function goHist(a)");
  AddContent("{   history.go(a); // Go back one.");
  AddContent("}");
  AddContent("//<!-- done hiding from old browsers -->");
  AddContent("</script>");
  AddContent("<table><tr><td>");
  AddContent("<form method=\"post\" action=\"" + script + "\">");
  AddContent("<input class=\"button\" type=\"button\" name=\"submit\" value=\"decline\" onClick=\"goHist(-1)\">");
  AddContent("</form>");
  AddContent("</td><td>");
  AddContent("<form method=\"post\" action=\"" + script + "/GetType\" >");
  AddContent("<input class=\"button\" type=\"submit\" name=\"submit\" value=\"accept\">");
  AddHiddenValues();
  AddContent("</FORM>");
  AddContent("</td></tr></table>");
  AddPageClosing();
}
