// Lines that several pages of the wizard share.
#pragma once

#include "web/cgi_request.h"
#include "webmodule/page_text.h"

#include <string>

namespace page_lines {

// The form of a wizard page, posting to `action` below the script name.
inline PageText FormLine(const TWebRequest& request, const PageText& action) {
  return "<form action=\"" + PageText::Escaped(request.ScriptName()) + action + "\" method=\"POST\">";
}

// Opens the summary table of the choices made so far.
inline const PageText kSummaryStart =
    "<br><table align=\"center\" width=\"35%\" cellpadding=\"2\" cellspacing=\"1\">";

// One row of the summary table; `colour` is the row's class, "colour1" or
// "colour2".
inline PageText SummaryRow(const PageText& label, const PageText& colour, const std::string& value) {
  return "<tr><td NOWRAP><B>" + label + ":</B></td><td NOWRAP class=\"" + colour + "\">" +
         PageText::Escaped(value) + "</td></tr>";
}

inline const PageText kBackAndSubmitRow =
    "<tr><td colspan=\"2\"><center><INPUT TYPE=\"button\" VALUE=\"Back\" onClick=\"history.go(-1)\" "
    "class=\"button\">&nbsp;<input type=\"Submit\" class=\"button\" value=\"Submit\"></center></td></tr>";

}  // namespace page_lines
