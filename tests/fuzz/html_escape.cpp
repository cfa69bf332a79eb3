// HtmlEscape: the escaped text holds no raw < > " ', every & in it starts
// one of the five references the escape writes, and reading those back gives
// the input byte for byte.
#include "base/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

struct Reference {
  std::string_view text;
  char stands_for;
};
constexpr Reference kReferences[] = {
    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input = fuzz::AsText(data, size);
  std::string escaped = HtmlEscape(input);

  std::string unescaped;
  for (size_t i = 0; i < escaped.size();) {
    char c = escaped[i];
    FUZZ_CHECK(c != '<' && c != '>' && c != '"' && c != '\'',
               fuzz::Shown(input) + " -> " + fuzz::Shown(escaped));
    if (c != '&') {
      unescaped += c;
      ++i;
      continue;
    }
    const Reference* found = nullptr;
    for (const Reference& r : kReferences)
      if (escaped.compare(i, r.text.size(), r.text) == 0) found = &r;
    FUZZ_CHECK(found, fuzz::Shown(input) + " -> " + fuzz::Shown(escaped) + " at " + std::to_string(i));
    unescaped += found->stands_for;
    i += found->text.size();
  }
  FUZZ_CHECK(unescaped == input, fuzz::Shown(input) + " -> " + fuzz::Shown(escaped));
  return 0;
}
