// Which URLs are the script's own pages: a page that links back to where
// the visitor came from must not link into itself, whose pages are reached
// only by its own forms.
#pragma once

#include <string_view>

// Whether `url` is an http or https URL.
bool IsHttpUrl(std::string_view url);

// Whether `url` is a page of the script at `script_name` (SCRIPT_NAME) on
// `host` (HTTP_HOST). Empty script name: none is.
bool IsOwnPage(std::string_view url, std::string_view host, std::string_view script_name);
