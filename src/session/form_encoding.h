#pragma once
// The application/x-www-form-urlencoded serializer of the WHATWG URL
// Standard. The URL escaping of net/ differs (it keeps "~" and writes spaces
// as %20), so the sign-in body is written here.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmor::session {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// One name or value: UTF-8 bytes, space as "+", everything but ASCII letters,
// digits and *-._ as %XX with upper-case digits.
std::string form_escape(std::string_view text);

// name=value pairs joined by "&", in the order given.
std::string form_encode(const FormPairs& pairs);

}  // namespace velmor::session
