// Reads the form of a page the way a browser would submit it, so that a test
// can walk the wizard posting exactly what each page's form posts.
#pragma once

#include "tests/support/cgi_site.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace korvan_test {

// One control of a form, in document order.
struct FormControl {
  enum Kind { Hidden, Select, Radio, Submit } kind;
  std::string name;
  std::string value;                 // hidden, radio and submit
  std::vector<std::string> options;  // select: the option texts
  std::string preselected;           // select: the option shown first; radio: "checked"
};

struct BrowserForm {
  std::string path;  // the action below the script name, e.g. "/GetMake"
  std::vector<FormControl> controls;
};

inline std::string HtmlUnescape(std::string text) {
  static const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [entity, plain] : entities)
    for (size_t at; (at = text.find(entity)) != std::string::npos;) text.replace(at, std::string(entity).size(), plain);
  return text;
}

// The form of `page` that has a submit button. Fails the test when none has.
inline BrowserForm SubmitForm(const CgiResult& page, const std::string& script = "/cgi-bin/korvan.exe") {
  static const std::regex form_open(R"re(<form[^>]*action="([^"]*)")re", std::regex::icase);
  static const std::regex form_close(R"re(</form>)re", std::regex::icase);
  static const std::regex hidden(R"re(<input type="hidden" id="[^"]*" name="([^"]*)" value="([^"]*)">)re");
  static const std::regex select(R"re(<select name="([^"]*)")re");
  static const std::regex option(R"re(<option( selected)?[^>]*>(.*?)</option>)re");
  static const std::regex radio(R"re(<input type="radio" name="([^"]*)" value="([^"]*)"( checked)?>)re");
  static const std::regex submit(R"re(<input[^>]*type="submit"[^>]*>)re", std::regex::icase);
  static const std::regex named(R"re(name="([^"]*)" value="([^"]*)")re");

  std::vector<BrowserForm> forms;
  bool in_form = false, has_submit = false, in_select = false;
  BrowserForm form;
  for (const std::string& line : page.Lines()) {
    std::smatch m;
    if (!in_form && std::regex_search(line, m, form_open)) {
      in_form = true;
      has_submit = false;
      form = {m[1].str().substr(m[1].str().rfind(script, 0) == 0 ? script.size() : 0), {}};
      continue;
    }
    if (!in_form) continue;
    if (std::regex_search(line, form_close)) {
      in_form = false;
      if (has_submit) forms.push_back(form);
      continue;
    }
    if (in_select) {
      for (auto it = std::sregex_iterator(line.begin(), line.end(), option); it != std::sregex_iterator(); ++it) {
        std::string text = HtmlUnescape((*it)[2].str());
        form.controls.back().options.push_back(text);
        // In a single select the last option marked selected is shown.
        if ((*it)[1].matched) form.controls.back().preselected = text;
      }
      if (line.find("</select>") != std::string::npos) {
        in_select = false;
        FormControl& s = form.controls.back();
        if (s.preselected.empty() && !s.options.empty()) s.preselected = s.options.front();
      }
    } else if (std::regex_search(line, m, hidden)) {
      form.controls.push_back({FormControl::Hidden, m[1], HtmlUnescape(m[2]), {}, {}});
    } else if (std::regex_search(line, m, select)) {
      form.controls.push_back({FormControl::Select, m[1], "", {}, {}});
      in_select = line.find("</select>") == std::string::npos;
    } else if (std::regex_search(line, m, radio)) {
      form.controls.push_back({FormControl::Radio, m[1], m[2], {}, m[3].matched ? "checked" : ""});
    } else if (std::regex_search(line, m, submit)) {
      has_submit = true;
      std::string tag = m[0];
      if (std::regex_search(tag, m, named)) form.controls.push_back({FormControl::Submit, m[1], m[2], {}, {}});
    }
  }
  EXPECT_EQ(forms.size(), 1u) << "forms with a submit button on the page:\n" << page.Body();
  return forms.empty() ? BrowserForm{} : forms.front();
}

// The body a browser posts for `form`: every control in document order, a
// select with the chosen option (or the preselected one), a radio group
// with the chosen value (or the checked one). A choice the form does not
// offer fails the test.
inline std::string FormBody(const BrowserForm& form, const std::map<std::string, std::string>& choices = {}) {
  std::string body;
  auto add = [&body](const std::string& name, const std::string& value) {
    body += (body.empty() ? "" : "&") + FormEncode(name) + "=" + FormEncode(value);
  };
  std::map<std::string, bool> offered;
  for (const FormControl& c : form.controls) {
    auto chosen = choices.find(c.name);
    switch (c.kind) {
      case FormControl::Hidden:
      case FormControl::Submit:
        add(c.name, c.value);
        break;
      case FormControl::Select: {
        std::string value = chosen != choices.end() ? chosen->second : c.preselected;
        bool known = false;
        for (const auto& o : c.options) known = known || o == value;
        if (known) add(c.name, value);  // a select without options posts nothing
        offered[c.name] = known;
        break;
      }
      case FormControl::Radio:
        if (chosen != choices.end() ? chosen->second == c.value : c.preselected == "checked") {
          add(c.name, c.value);
          offered[c.name] = true;
        }
        break;
    }
  }
  for (const auto& [name, value] : choices)
    EXPECT_TRUE(offered[name]) << "the form offers no " << name << " '" << value << "'";
  return body;
}

}  // namespace korvan_test
