// What a client's page options may hold. korvan-db refuses any other value
// when the operator sets one, and the pages hold a stored value to the same
// rules before it reaches a response header.
#pragma once

#include <string>
#include <string_view>

namespace wizard {

// A language tag as the pages' lang attribute takes it: letters, digits
// and hyphens, 1 to 35 characters, beginning with a letter ("en",
// "de-CH", "sr-Latn-RS").
bool IsLanguageTag(std::string_view tag);

// Why `sources` cannot stand after frame-ancestors in a
// Content-Security-Policy header; empty when it can. It is a blank-separated
// list of sources, each 'self' or a scheme-and-host source
// ("https://dealer.example", "https://*.dealer.example:8443"), or 'none'
// alone. The value goes into a header line, so quotes (other than the two
// keywords'), ";", ",", control characters and anything beyond printable
// ASCII are refused.
std::string FrameAncestorsFault(std::string_view sources);

}  // namespace wizard
