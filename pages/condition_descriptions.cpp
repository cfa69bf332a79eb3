// The description table under the mileage and condition page's form.
#include "pages/condition_descriptions.h"

#include "wizard/conditions.h"

#include <iterator>

namespace {

// How a grade's column is laid out, as the page has always written it: each
// column has its own indents and its own way of closing the list.
struct ColumnLayout {
  PageText table;       // the column's inner table
  PageText heading;     // the line's start before "<ul><lh><b>"
  PageText first_item;  // the first point's line start
  PageText item;        // the other points' line start
  PageText last_end;    // what follows the last point's text
  PageText after;       // a line after the last point; none when empty
};

const ColumnLayout& LayoutOf(size_t column) {
  static const ColumnLayout kLayouts[] = {
      {"<table cellpadding=\"2\" cellspacing=\"0\">", "\t\t\t", "\t\t\t  <li> ", "\t\t\t\t<li> ", "</li></ul>",
       "</td></tr></table> "},
      {"<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">", "\t", "\t\t<li> ", "\t\t<li> ", "</li>",
       "</ul></td></tr></table>"},
      {"<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">", "\t", "\t\t<li> ", "\t\t<li> ",
       "</li></ul></td></tr></table>", ""},
      {"<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">", "\t", "\t\t<li> ", "\t\t<li> ",
       "</li></ul></td></tr></table> ", ""},
  };
  return kLayouts[column < std::size(kLayouts) ? column : std::size(kLayouts) - 1];
}

void AddColumn(std::vector<PageText>& lines, const wizard::ConditionGrade& grade, const ColumnLayout& layout) {
  lines.push_back(layout.table);
  lines.push_back("<tr><td valign=\"top\">");
  lines.push_back(layout.heading + "<ul><lh><b>" + PageText::Escaped(grade.name) + "</b></lh>");
  for (size_t i = 0; i < grade.points.size(); ++i) {
    const PageText point = PageText::Escaped(grade.points.first[i]);
    const bool last = i + 1 == grade.points.size();
    lines.push_back((i == 0 ? layout.first_item : layout.item) + point + (last ? layout.last_end : PageText(" </li>")));
  }
  if (!layout.after.Empty()) lines.push_back(layout.after);
}

std::vector<PageText> BuildLines() {
  std::vector<PageText> lines = {"<Table>", "<TR><td colspan=\"4\">Vehicle Condition:</td></tr> ",
                                 "<TR><TD valign=\"top\">"};
  for (size_t column = 0; column < std::size(wizard::kConditionGrades); ++column) {
    if (column > 0) lines.push_back("</TD><TD valign=\"top\">");
    AddColumn(lines, wizard::kConditionGrades[column], LayoutOf(column));
  }
  lines.push_back("</TD></TR>");
  lines.push_back("</table>");
  return lines;
}

}  // namespace

const std::vector<PageText>& ConditionDescriptions() {
  static const std::vector<PageText> kLines = BuildLines();
  return kLines;
}
