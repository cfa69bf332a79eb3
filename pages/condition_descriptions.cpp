// The description table under the mileage and condition page's form.
#include "pages/condition_descriptions.h"

#include "base/text.h"

#include <string_view>

const std::vector<PageText>& ConditionDescriptions() {
  static const std::vector<PageText> kLines = {
    "<Table>",
    "<TR><td colspan=\"4\">Vehicle Condition:</td></tr> ",
    "<TR><TD valign=\"top\">",
    "<table cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t\t\t<ul><lh><b>Poor</b></lh>",
    "\t\t\t  <li> Bodywork has visible dents and rust, repairs are necessary. </li>",
    "\t\t\t\t<li> 1 or more tyres need replacing or 1 or more tyres are retreads. </li>",
    "\t\t\t\t<li> Windscreen has visible cracks and chips. </li>",
    "\t\t\t\t<li> Exhaust needs some repair or replacement. </li>",
    "\t\t\t\t<li> Vehicle has audible noise, vibration, an oil leak or exhuast smoke from tranmission or engine. </li>",
    "\t\t\t\t<li> Brakes in need of repair. </li>",
    "\t\t\t\t<li> Upholstery needs repair, dashboard is cracked. </li>",
    "\t\t\t\t<li> Vehicle has no service history. </li>",
    "\t\t\t\t<li> Shocks need replacing and / or there is detectable steering play with the suspension and steering.</li></ul>",
    "</td></tr></table> ",
    "</TD><TD valign=\"top\">",
    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t<ul><lh><b>Average</b></lh>",
    "\t\t<li> Bodywork has minor flaws / dents, no rust, vehicle has minor body repair history. </li>",
    "\t\t<li> Tyres OK but will need to be replaced shortly. </li>",
    "\t\t<li> Windscreen has small scratches only, out of the line of sight. </li>",
    "\t\t<li> Exhaust needs minor repairs or has had repairs recently. </li>",
    "\t\t<li> Vehicle has audible noise or vibration in the transmission and engine. </li>",
    "\t\t<li> Brakes need minor attention or repair. </li>",
    "\t\t<li> Upholstery has no tears or visible stains. There are no floor mats. </li>",
    "\t\t<li> Vehicle has irregular service history. </li>",
    "\t\t<li> Suspension and steering require minor adjustment as well as alignment.</li>",
    "</ul></td></tr></table>",
    "</TD><TD valign=\"top\">",
    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t<ul><lh><b>Good</b></lh>",
    "\t\t<li> All the tyres have more then 50% tread. </li>",
    "\t\t<li> Windscreen has small scratches only, out of the line of sight. </li>",
    "\t\t<li> Exhaust has no leaks and the entire system is in good condition. </li>",
    "\t\t<li> Idling is smooth and there is no detectable problem with the transmission and engine. </li>",
    "\t\t<li> Brakes and handbrake need minor adjustment only. </li>",
    "\t\t<li> Upholstery is good, requiring only valet. </li>",
    "\t\t<li> Vehicle has regular service history. </li>",
    "\t\t<li> Suspension and steering have no detectable problems.</li></ul></td></tr></table>",
    "</TD><TD valign=\"top\">",
    "<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">",
    "<tr><td valign=\"top\">",
    "\t<ul><lh><b>Very good</b></lh>",
    "\t\t<li> All five tyres are virtually new. </li>",
    "\t\t<li> Windscreen has no visible chips or scratches. </li>",
    "\t\t<li> Exhaust has recently been replaced or is new. </li>",
    "\t\t<li> Vehicle has no noise, vibration or judder in the transmission or engine. </li>",
    "\t\t<li> Brakes and handbrake are fully functional, no attention is required. </li>",
    "\t\t<li> Upholstery requires no attention and has fitted mats. </li>",
    "\t\t<li> Vehicle has full service history with approved agent. </li>",
    "\t\t<li> Suspention and steering have no detectable problems.</li></ul></td></tr></table> ",
    "</TD></TR>",
    "</table>",
  };
  return kLines;
}


namespace {

// The text between `open` and `close` in `line`, trimmed; empty when the
// line has no `open`.
std::string Between(std::string_view line, std::string_view open, std::string_view close) {
  size_t start = line.find(open);
  if (start == std::string_view::npos) return "";
  start += open.size();
  size_t end = line.find(close, start);
  return Trim(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace

std::vector<ConditionDescription> ConditionDescriptionTexts() {
  std::vector<ConditionDescription> grades;
  for (const PageText& line : ConditionDescriptions()) {
    std::string_view html = line.Html();
    if (html.find("<lh><b>") != std::string_view::npos)
      grades.push_back({Between(html, "<lh><b>", "</b>"), {}});
    else if (!grades.empty() && html.find("<li>") != std::string_view::npos)
      grades.back().points.push_back(Between(html, "<li>", "</li>"));
  }
  return grades;
}
