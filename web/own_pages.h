// Which URLs are the script's own pages: a page that links back to where
// the visitor came from must not link into itself, whose pages are reached
// only by its own forms.
#pragma once

#include <string>
#include <string_view>

// Whether `url` is an http or https URL.
bool IsHttpUrl(std::string_view url);

// Whether `url` is a page of the script at `script_name` (SCRIPT_NAME) on
// `host` (HTTP_HOST): an http or https URL whose authority is the host
// (the host name in any case, the scheme's default port the same as none)
// and whose path, normalised, is the script's normalised or goes on from
// it after a "/". A request without a script name or a host has none.
bool IsOwnPage(std::string_view url, std::string_view host, std::string_view script_name);

// An absolute path as a web server reads it: escapes of unreserved
// characters decoded (the others written in upper case), repeated slashes
// folded and dot segments removed, in that order.
std::string NormalisedPath(std::string_view path);
