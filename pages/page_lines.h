// Lines that several pages of the wizard share.
#pragma once

#include "app/cgi_request.h"
#include "app/text.h"

#include <string>

namespace page_lines {

// The form of a wizard page, posting to `action` below the script name.
inline std::string FormLine(const TWebRequest& request, const char* action) {
  return "<form action=\"" + HtmlEscape(request.ScriptName()) + action + "\" method=\"POST\">";
}

// Opens the summary table of the choices made so far.
constexpr const char* kSummaryStart =
    "<br><table align=\"center\" width=\"35%\" cellpadding=\"2\" cellspacing=\"1\">";

// One row of the summary table; `colour` is the row's class, "colour1" or
// "colour2".
inline std::string SummaryRow(const char* label, const char* colour, const std::string& value) {
  return std::string("<tr><td NOWRAP><B>") + label + ":</B></td><td NOWRAP class=\"" + colour + "\">" +
         HtmlEscape(value) + "</td></tr>";
}

constexpr const char* kBackAndSubmitRow =
    "<tr><td colspan=\"2\"><center><INPUT TYPE=\"button\" VALUE=\"Back\" onClick=\"history.go(-1)\" "
    "class=\"button\">&nbsp;<input type=\"Submit\" class=\"button\" value=\"Submit\"></center></td></tr>";

}  // namespace page_lines
