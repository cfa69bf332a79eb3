// The description table under the mileage and condition page's form.
#include "pages/condition_descriptions.h"

#include "webmodule/TestF.h"
#include "wizard/conditions.h"

#include <iterator>

namespace {

// How a grade's column is laid out, as the page has always written it: each
// column has its own indents and its own way of closing the list.
struct ColumnLayout {
  PageText table;       // the column's inner table
  PageText heading;     // the heading line up to the grade's name
  PageText first_item;  // the first point's line start
  PageText item;        // the other points' line start
  PageText last_end;    // what follows the last point's text
  PageText after;       // a line after the last point; none when empty
};

const ColumnLayout& LayoutOf(size_t column) {
  static const ColumnLayout kLayouts[] = {
      {"<table cellpadding=\"2\" cellspacing=\"0\">", "\t\t\t<ul><lh><b>", "\t\t\t  <li> ", "\t\t\t\t<li> ",
       "</li></ul>", "</td></tr></table> "},
      {"<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">", "\t<ul><lh><b>", "\t\t<li> ", "\t\t<li> ",
       "</li>", "</ul></td></tr></table>"},
      {"<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">", "\t<ul><lh><b>", "\t\t<li> ", "\t\t<li> ",
       "</li></ul></td></tr></table>", ""},
      {"<table width=\"100%\" cellpadding=\"2\" cellspacing=\"0\">", "\t<ul><lh><b>", "\t\t<li> ", "\t\t<li> ",
       "</li></ul></td></tr></table> ", ""},
  };
  return kLayouts[column < std::size(kLayouts) ? column : std::size(kLayouts) - 1];
}

void AddColumn(TWebModule1& page, const wizard::ConditionGrade& grade, const ColumnLayout& layout) {
  page.AddContent(layout.table);
  page.AddContent("<tr><td valign=\"top\">");
  page.AddContent(layout.heading, grade.name, "</b></lh>");
  for (size_t i = 0; i < grade.point_count; ++i) {
    const bool last = i + 1 == grade.point_count;
    page.AddContent(i == 0 ? layout.first_item : layout.item, grade.Point(i), last ? layout.last_end : " </li>");
  }
  if (!layout.after.Empty()) page.AddContent(layout.after);
}

}  // namespace

void AddConditionDescriptions(TWebModule1& page) {
  page.AddContent("<Table>");
  page.AddContent("<TR><td colspan=\"4\">Vehicle Condition:</td></tr> ");
  page.AddContent("<TR><TD valign=\"top\">");
  for (size_t column = 0; column < std::size(wizard::kConditionGrades); ++column) {
    if (column > 0) page.AddContent("</TD><TD valign=\"top\">");
    AddColumn(page, wizard::kConditionGrades[column], LayoutOf(column));
  }
  page.AddContent("</TD></TR>");
  page.AddContent("</table>");
}
