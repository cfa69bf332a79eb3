// Expected lines of the page frame, written out as the visitor receives them.
#pragma once

#include <string>
#include <vector>

namespace korvan_test {

// One element per line, without line ends. The leading space before the opening tag and the
// missing semicolon near the end belong to the expected text, so tidying the script here changes
// what a comparison accepts.
inline std::vector<std::string> NoRightClickScript() {
  return {" <script language=\"JavaScript\">",
          "function clickIE() {",
          "if (document.all) {",
          "return false;",
          "}",
          "}",
          "function clickNS(e) {",
          "if (document.layers||(document.getElementById&&!document.all)) {",
          "if (e.which==2||e.which==3) {",
          "return false;",
          "}",
          "}",
          "}",
          "if (document.layers) {",
          "document.captureEvents(Event.MOUSEDOWN);",
          "document.onmousedown=clickNS;",
          "}",
          "else{",
          "document.onmouseup=clickNS;",
          "document.oncontextmenu=clickIE;",
          "}",
          "document.oncontextmenu=new Function(\"return false\")",
          "</script>"};
}

// The page opening of a client with no flags set.
inline std::vector<std::string> PlainOpening() {
  std::vector<std::string> lines = {"<html>", "<head>"};
  for (const auto& line : NoRightClickScript()) lines.push_back(line);
  // The inner table closes at once, with nothing in its cell; the outer table's second cell stays
  // open for the page content.
  for (const char* line : {"</head>", "<body>", "<table><tr><td valign=\"top\">", "<table><tr align=\"center\"><td>",
                           "</td></tr></table>", "</td><td align=\"left\" valign=\"top\">"})
    lines.push_back(line);
  return lines;
}

// Ends what PlainOpening leaves open, innermost first: the second cell, its row and the outer
// table, then body and html.
inline std::vector<std::string> Closing() { return {"</td></tr></table>", "</body>", "</html>"}; }

// Flattens the parts in the order given; an empty part adds nothing. PlainOpening (31 lines), one
// content line and Closing (3) give 35.
inline std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace korvan_test
