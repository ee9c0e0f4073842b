#pragma once
// Turns the bytes of a web page into UTF-8 text the way a browser would:
// a byte-order mark wins, then the charset of the Content-Type header, then
// UTF-8; bytes that cannot be decoded become U+FFFD.
#include <string>
#include <string_view>

namespace velmor::session {

// The charset parameter of a Content-Type value, unquoted; empty when absent.
std::string charset_parameter(std::string_view content_type);

std::string decode_page_text(std::string_view body, std::string_view content_type);

// True when `bytes` are well-formed UTF-8.
bool is_utf8(std::string_view bytes);

}  // namespace velmor::session
