// The JSON of a request's body (the batch's), read so that it has one
// meaning or none: one value, nothing after it but white space, and no
// object that names a member twice.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

// The body's value; throws ApiProblem 400 for a body that is not
// well-formed JSON, holds a NUL byte anywhere, or gives a member twice in
// one object at any depth (the problem names the member).
nlohmann::ordered_json BodyJson(std::string_view body);
