// The fast compact writer must write what the JSON library writes, byte for
// byte: the page and stored files read its output.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/json.h"
#include "test_support/hostile_json.h"

using core::json;

namespace {

// Writes compact output (indent -1), leaves non-ASCII as raw UTF-8 (ensure_ascii false), and
// replaces invalid UTF-8 with U+FFFD instead of throwing. This is the reference each core writer
// is compared against.
std::string by_library(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

TEST(CompactJson, WritesWhatTheLibraryWrites) {
    const double inf = std::numeric_limits<double>::infinity();
    // The doubles cover the switch between plain and exponent notation, negative zero, the
    // smallest subnormal and the largest value. NaN and the infinities are written as null by the
    // library. The strings cover escapes, control bytes, and valid and invalid UTF-8, also in
    // keys. The last case is a binary value with a subtype.
    const std::vector<json> cases = {
        nullptr,
        true,
        false,
        0,
        -1,
        std::numeric_limits<std::int64_t>::min(),
        std::numeric_limits<std::uint64_t>::max(),
        100.0,
        0.1,
        -0.0,
        1e-7,
        1.5e300,
        123456789012345678.0,
        1e15,
        123456789012345.0,
        0.0001,
        0.00001,
        -12.75,
        1.0 / 3.0,
        5e-324,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::quiet_NaN(),
        -inf,
        "",
        "plain ascii / with ~ and \x7f",
        "a \"quote\"",
        "a back\\slash",
        "controls \b\f\n\r\t \x01 \x1f",
        "a tab\t",
        "utf-8 \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
        "not utf-8 \xff \xc3 \xed\xa0\x80 end",
        json::array(),
        json::object(),
        json::array({1, "a", json::array({nullptr, 2.5}), json::object()}),
        json{{"current_file", "g0/d00/f000001.dat"},
             {"progress", 50.0},
             {"processed_files", 1u},
             {"total_files", 2u},
             {"total_size", 64u}},
        json{{"k\xc3\xa9y \"q\"", {{"", -3}}}, {"bad \xfe key", json::array()}},
        json::binary({1, 2, 3}, 7),
    };
    for (const json& v : cases) {
        const std::string expected = by_library(v);
        EXPECT_EQ(core::dump_compact(v), expected);
        // The leading "x" shows that append_compact adds to what the string already holds.
        std::string appended = "x";
        core::append_compact(appended, v);
        EXPECT_EQ(appended, "x" + expected);
        // append_compact_string takes the raw std::string, so only string cases can be checked
        // through it.
        if (v.is_string()) {
            std::string text;
            core::append_compact_string(text, v.get<std::string>());
            EXPECT_EQ(text, expected);
        }
    }
}

// Every reader of outside JSON parses through core::parse_json: what it
// refuses, no reader builds.
TEST(JsonReader, RefusesDeepNestingAndNulBytesBeforeBuildingAnything) {
    const auto identity = [](const std::string& text) { return text; };
    for (const auto& doc : test_support::hostile_documents(identity, "{}")) {
        SCOPED_TRACE(doc.shape);
        auto ordered = core::parse_json(doc.text);
        ASSERT_FALSE(ordered);
        EXPECT_NE(ordered.error().find(doc.fault), std::string::npos) << ordered.error();
        // The default ordered type and plain nlohmann::json must both refuse the same documents.
        EXPECT_FALSE(core::parse_json<nlohmann::json>(doc.text));
    }
    // The bound itself is taken; one more level is not, and the place names
    // the bracket that went past it.
    const std::size_t limit = core::kJsonDepthLimit;
    EXPECT_TRUE(core::parse_json(test_support::nested_arrays(limit)));
    EXPECT_TRUE(core::parse_json("\n" + test_support::followed_by_member(test_support::nested_arrays(limit - 1))));
    // 128 opening brackets fill columns 1 to 128, so the 129th, at column 129, is the first one
    // past the bound.
    EXPECT_EQ(core::parse_json(test_support::nested_arrays(limit + 1)).error(),
              "nesting deeper than 128 levels at line 1, column 129");
    EXPECT_EQ(core::parse_json("{\n \"a\": " + test_support::nested_objects(limit)).error(),
              "nesting deeper than 128 levels at line 2, column " + std::to_string(7 + 5 * (limit - 1)));
    // Brackets inside strings are text, also after an escaped quote.
    const std::string brackets(1000, '[');
    // Each text holds 1000 "[" inside a string: plainly, after an escaped quote that does not end
    // the string, and after an escaped backslash that leaves the closing quote unescaped.
    for (const std::string& text :
         {"[\"" + brackets + "\"]", "[\"\\\"" + brackets + "\"]", "{\"\\\\\": \"" + brackets + "\"}"}) {
        EXPECT_TRUE(core::parse_json(text)) << text;
    }
}

TEST(JsonReader, ANulByteOutsideAStringIsAFault) {
    const struct {
        std::string text;
        std::string error;  // empty: taken
    } cases[] = {
        {test_support::with_nul_after("{}"), "NUL byte outside a string at line 1, column 3"},
        {test_support::with_nul_after("{\"files\":[]}\r\n"), "NUL byte outside a string at line 2, column 1"},
        {std::string("[1,\0 2]", 7), "NUL byte outside a string at line 1, column 4"},
        {std::string("12\0", 3), "NUL byte outside a string at line 1, column 3"},
        {std::string("\0{}", 3), "NUL byte outside a string at line 1, column 1"},
        {R"(["a\u0000b"])", ""},
    };
    for (const auto& c : cases) {
        auto r = core::parse_json(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << r.error();
            continue;
        }
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error(), c.error);
    }
    // A raw NUL inside a string is the library's fault to name.
    auto raw = core::parse_json(std::string("[\"a\0b\"]", 7));
    ASSERT_FALSE(raw);
    EXPECT_NE(raw.error().find("[json.exception.parse_error"), std::string::npos) << raw.error();
    // The escape decodes to a real NUL byte, leaving a three-byte string.
    EXPECT_EQ(core::parse_json(R"(["a\u0000b"])")->at(0).get<std::string>(), std::string("a\0b", 3));
}
