/*
 * Escapes form names and values byte by byte and joins the pairs into one body.
 */
#include "session/form_encoding.h"

namespace velmor::session {

namespace {

bool kept(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string form_escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (kept(c)) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            // The high nibble is written first, then the low one: byte 0x26 ('&') gives "%26", so
            // "a b&c" becomes "a+b%26c".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string form_encode(const FormPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // A separator goes before every pair except the first. An empty pair list gives the empty
        // text.
        if (!out.empty()) out.push_back('&');
        out += form_escape(name);
        out.push_back('=');
        out += form_escape(value);
    }
    return out;
}

}  // namespace velmor::session
