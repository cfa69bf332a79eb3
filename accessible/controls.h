// The form controls of the accessible pages, each with its label tied to
// it. A control's id is its field name after "field-", so that it never
// meets the id of a hidden input that carries a field of the same name.
#pragma once

#include "webmodule/TestF.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace accessible {

// A select and its label. `as_heading` puts the label in the page's h1,
// for a page that asks this one question. The option `is_chosen` picks is
// selected (a choice brought back by the Back button, or the preselected
// band).
template <class Options, class IsChosen>
void AddSelect(TWebModule1& page, std::string_view name, const PageText& label, bool as_heading,
               const Options& options, IsChosen is_chosen) {
  page.AddToLine("<div class=\"field\">");
  if (as_heading) page.AddToLine("<h1>");
  page.AddToLine("<label for=\"field-");
  page.AddEscapedToLine(name);
  page.AddToLine("\">");
  page.AddToLine(label);
  page.AddToLine("</label>");
  if (as_heading) page.AddToLine("</h1>");
  page.EndLine();
  page.AddToLine("<select id=\"field-");
  page.AddEscapedToLine(name);
  page.AddToLine("\" name=\"");
  page.AddEscapedToLine(name);
  page.AddToLine("\">");
  page.EndLine();
  for (std::string_view option : options) {
    page.AddToLine(is_chosen(option) ? PageText("<option selected>") : PageText("<option>"));
    page.AddEscapedToLine(option);
    page.AddToLine("</option>");
    page.EndLine();
  }
  page.AddContent("</select>");
  page.AddContent("</div>");
}

// The option that equals `chosen`, for a list whose earlier choice the
// form brings back.
inline auto Equals(std::string_view chosen) {
  return [chosen](std::string_view option) { return !chosen.empty() && option == chosen; };
}

}  // namespace accessible

namespace accessible {

// A list that a page asks the catalogue for, or nothing when asking fails.
// The failure is logged and its message kept for the page's error summary
// (the first failure of a page wins): the database's own message where the
// classic page shows it, else `message`.
template <class Fetch>
auto ListOrFailure(TWebModule1& page, const char* operation, const char* message, std::string& failure, Fetch fetch)
    -> std::optional<decltype(fetch())> {
  try {
    return fetch();
  } catch (const std::exception& error) {
    page.LogCaught(operation, error);
    if (failure.empty()) failure = message ? message : error.what();
    return std::nullopt;
  }
}

}  // namespace accessible
