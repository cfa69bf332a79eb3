// The disclaimer page: the client's text in a region of its own that a
// keyboard can scroll, then Accept, which goes on to the vehicle type, and
// Decline, which posts to the wizard's entry as the classic page's form does.
#include "accessible/frame.h"
#include "accessible/pages.h"
#include "webmodule/TestF.h"

namespace accessible {

void DisclaimerPage(TWebModule1& page, const TWebRequest& request) {
  OpenPage(page, request, {WizardStage::Disclaimer, "Disclaimer", ""});
  page.AddContent("<h1 id=\"disclaimer-heading\">Please read the disclaimer</h1>");
  page.AddContent("<div class=\"disclaimer\" role=\"region\" aria-labelledby=\"disclaimer-heading\" tabindex=\"0\">");
  page.AddFileToContent(page.State().Company());
  page.AddContent("</div>");
  OpenForm(page, request, "/GetType");
  page.AddHiddenValues();
  page.AddContent("<div class=\"actions\">");
  page.AddContent("<button type=\"submit\" class=\"continue\" name=\"submit\" value=\"accept\">Accept</button>");
  page.AddContent("<button type=\"submit\" class=\"back\" name=\"submit\" value=\"decline\" formaction=\"" +
                  PageText::Escaped(request.ScriptName()) + "\">Decline</button>");
  page.AddContent("</div>");
  page.AddContent("</form>");
  ClosePage(page);
}

}  // namespace accessible
