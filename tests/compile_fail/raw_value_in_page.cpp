// A page line that joins a raw value to its markup must not compile; the
// same line with the value escaped must. CTest builds this file both ways.
#include "webmodule/TestF.h"

#include <string>

void WriteMakeRow(TWebModule1& module, const std::string& make_name) {
#ifdef KORVAN_ESCAPED
  module.AddContent("<td>" + PageText::Escaped(make_name) + "</td>");
#elif defined(KORVAN_RAW_POINTER)
  module.AddContent(make_name.c_str());
#else
  module.AddContent("<td>" + make_name + "</td>");
#endif
}
