// The fast compact writer must write what the JSON library writes, byte for
// byte: the page and stored files read its output.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/json.h"

using core::json;

namespace {

std::string by_library(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

TEST(CompactJson, WritesWhatTheLibraryWrites) {
    const double inf = std::numeric_limits<double>::infinity();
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
        std::string appended = "x";
        core::append_compact(appended, v);
        EXPECT_EQ(appended, "x" + expected);
        if (v.is_string()) {
            std::string text;
            core::append_compact_string(text, v.get<std::string>());
            EXPECT_EQ(text, expected);
        }
    }
}
