// UTF-8: where a well-formed sequence starts, and text made well-formed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the well-formed UTF-8 sequence that starts at text[i], or 0
// when none starts there: overlong forms, surrogates, values above U+10FFFF
// and sequences cut short by the end of the text are none.
size_t Utf8SequenceLength(std::string_view text, size_t i);

// The text with each byte that begins no well-formed sequence replaced by
// U+FFFD; well-formed text comes back as it is.
std::string ValidUtf8(std::string_view text);

// U+FFFD, the replacement character, in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
