/*
 * Pins form_escape to the WHATWG form serialization, and form_encode to joining the escaped pairs
 * as name=value with '&', where an empty value is kept as "pass=".
 */
#include <gtest/gtest.h>

#include "session/form_encoding.h"

namespace {

TEST(FormEncoding, WritesTheWhatwgSerialization) {
    struct Case {
        std::string in, out;
    };
    // A space becomes '+' and only letters, digits and *-._ pass as they are. Every other byte,
    // NUL and each byte of multi-byte UTF-8 included, becomes '%' and two uppercase hex digits.
    const std::vector<Case> cases = {
        {"ab cd&ef", "ab+cd%26ef"},        {"", ""},
        {"AZaz09*-._", "AZaz09*-._"},      {"~!'()", "%7E%21%27%28%29"},
        {"a+b=c%d", "a%2Bb%3Dc%25d"},      {"/?#[]@", "%2F%3F%23%5B%5D%40"},
        {"\t\r\n", "%09%0D%0A"},           {"  ", "++"},
        {"Größe", "Gr%C3%B6%C3%9Fe"},      {"\xF0\x9F\x8E\xAE", "%F0%9F%8E%AE"},
        {std::string("a\0b", 3), "a%00b"},
    };
    for (const auto& c : cases) EXPECT_EQ(velmor::session::form_escape(c.in), c.out) << c.in;
    EXPECT_EQ(velmor::session::form_encode({{"login", "ab cd&ef"}, {"pass", ""}, {"bindip", "Yes"}}),
              "login=ab+cd%26ef&pass=&bindip=Yes");
}

}  // namespace
