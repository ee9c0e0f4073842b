/*
 * Checks how file records are read and written and how progress payloads become JSON. The strict
 * reader must either accept a document or report one exact message for its first fault, and the
 * lenient reader falls back to empty values. The writer must keep a fixed key order in compact
 * text. Payloads must print whole doubles with ".0" and print NaN or infinity as null.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "commands/command_table.h"
#include "gamefiles/file_info.h"
#include "gamefiles/payloads.h"

namespace velmor::gamefiles {
namespace {

const std::string H = "aa";

// One strict-reader case: the JSON text, and the exact error expected, or nullptr when the text
// must be accepted.
struct StrictCase {
    const char* doc;
    const char* error;  // nullptr: reads
};

TEST(FileInfoStrict, ReadsOrNamesTheFirstFault) {
    // Objects may carry unknown keys, and an array of exactly four elements is read by position.
    // Whole floats such as 10.0 and 1e2 are refused as u64, and 1e2 is echoed as 100.0. A value
    // one past the u64 maximum is reported as a float. Errors follow document order: for
    // {"url":null,"path":[]} the null on url is reported, not path's array. A missing field is
    // reported only when no earlier fault exists, and path comes before hash and url. In the array
    // form, a bad element beats the length check, so ["a","aa",-2,"u",9] names the -2.
    const StrictCase cases[] = {
        {R"({"path":"a/b.dat","hash":"aa","size":10,"url":"u","extra":[1,2]})", nullptr},
        {R"(["a/b.dat","aa",10,"u"])", nullptr},
        {R"({"path":"a","hash":"aa","size":18446744073709551615,"url":"u"})", nullptr},
        {"null", "invalid type: null, expected struct FileInfo"},
        {"true", "invalid type: boolean `true`, expected struct FileInfo"},
        {R"("x")", "invalid type: string \"x\", expected struct FileInfo"},
        {"5", "invalid type: integer `5`, expected struct FileInfo"},
        {R"({"path":"a","hash":"aa","size":10.0,"url":"u"})", "invalid type: floating point `10.0`, expected u64"},
        {R"({"path":"a","hash":"aa","size":1e2,"url":"u"})", "invalid type: floating point `100.0`, expected u64"},
        {R"({"path":"a","hash":"aa","size":-1,"url":"u"})", "invalid value: integer `-1`, expected u64"},
        {R"({"path":"a","hash":"aa","size":18446744073709551616,"url":"u"})",
         "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {R"({"path":"a","hash":"aa","size":"10","url":"u"})", "invalid type: string \"10\", expected u64"},
        {R"({"path":"a","size":1})", "missing field `hash`"},
        {R"({"path":5,"size":1})", "invalid type: integer `5`, expected a string"},
        {R"({"url":null,"path":[]})", "invalid type: null, expected a string"},
        {R"({"path":"a","hash":{},"size":1,"url":"u"})", "invalid type: map, expected a string"},
        {R"({"path":"a","hash":"aa","size":1})", "missing field `url`"},
        {R"({})", "missing field `path`"},
        {R"(["a/b.dat"])", "invalid length 1, expected struct FileInfo with 4 elements"},
        {R"([])", "invalid length 0, expected struct FileInfo with 4 elements"},
        {R"(["a",false])", "invalid type: boolean `false`, expected a string"},
        {R"(["a","aa",1,"u",9])", "invalid length 5, expected fewer elements in array"},
        {R"(["a","aa",-2,"u",9])", "invalid value: integer `-2`, expected u64"},
    };
    // Streaming c.doc makes each failing assertion say which case broke, and ASSERT stops the loop
    // at the first mismatch.
    for (const auto& c : cases) {
        auto r = read_file_info(core::json::parse(c.doc));
        if (c.error) {
            ASSERT_FALSE(r.ok()) << c.doc;
            EXPECT_EQ(r.error(), c.error) << c.doc;
        } else {
            ASSERT_TRUE(r.ok()) << c.doc << ": " << r.error();
        }
    }
    // The four array elements map in order to path, hash, size and url.
    auto ok = read_file_info(core::json::parse(R"(["a/b.dat","aa",10,"u"])"));
    EXPECT_EQ(*ok, (FileInfo{"a/b.dat", "aa", 10, "u"}));
}

// The array reader returns the first element's error and reads no further. In
// [[...],{"path":"b"},7] the message names the missing hash of the second element, so the 7 is
// never reached.
TEST(FileInfoStrict, ArraysStopAtTheFirstBadElementAndArgsWrapTheText) {
    auto list = read_file_info_array(core::json::parse(R"([["a","h",1,"u"],{"path":"b"},7])"));
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error(), "missing field `hash`");
    // A non-array top level is refused as a whole before any element is looked at.
    EXPECT_EQ(read_file_info_array(core::json::parse(R"({"a":1})")).error(), "invalid type: map, expected a sequence");
    auto two = read_file_info_array(
        core::json::parse(R"([["a","h",1,"u"],{"url":"v","size":2,"hash":"g","path":"b"}])"));
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(two->at(1), (FileInfo{"b", "g", 2, "v"}));

    // read_args adds the argument and command names in front of the reader's own message, as the
    // expected text shows.
    commands::Command cmd{.name = "download_all_files", .args = {file_info_array_arg("filesToUpdate")}};
    commands::Invocation inv{"download_all_files", core::json::parse(R"({"filesToUpdate":[{"path":1}]})"), nullptr, {}};
    auto args = commands::read_args(cmd, inv);
    ASSERT_FALSE(args.ok());
    EXPECT_EQ(
        args.error(),
        "invalid args `filesToUpdate` for command `download_all_files`: invalid type: integer `1`, expected a string");
}

// Each field that is absent, of the wrong type, negative or fractional becomes empty or 0 on its
// own, and the usable fields are kept. The array form and null are not read at all here and give
// an all-default record. The u64 maximum still comes through as a size.
TEST(FileInfoLenient, DefaultsWhatIsNotUsable) {
    struct Case {
        const char* doc;
        FileInfo want;
    } cases[] = {
        {R"({"path":7,"size":"12"})", {"", "", 0, ""}},
        {R"({"path":"a","hash":"H","size":12,"url":"u","x":1})", {"a", "H", 12, "u"}},
        {R"({"path":"a","size":-3})", {"a", "", 0, ""}},
        {R"({"path":"a","size":1.5})", {"a", "", 0, ""}},
        {R"({"size":18446744073709551615})", {"", "", 18446744073709551615ull, ""}},
        {R"(["a","h",1,"u"])", {"", "", 0, ""}},
        {"null", {"", "", 0, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(read_file_info_lenient(core::json::parse(c.doc)), c.want) << c.doc;
}

// The hash list is written as compact text under one "files" key, with each record's keys in the
// order path, hash, size, url.
TEST(FileInfoWrite, KeepsKeyOrderAndTheCompactHashList) {
    HashFile hf{{{"a/b", "h1", 3, "u1"}, {"c", "h2", 0, "u2"}}};
    EXPECT_EQ(
        write_hash_file(hf),
        R"({"files":[{"path":"a/b","hash":"h1","size":3,"url":"u1"},{"path":"c","hash":"h2","size":0,"url":"u2"}]})");
}

// dump() must keep the fields in declaration order, write 100.0 rather than 100, and print NaN as
// null.
TEST(Payloads, KeyOrderWholeFloatsAndNonFiniteAsNull) {
    DownloadProgress d{"f", 100.0, std::nan(""), 1, 2, 3, 0.25, 4};
    EXPECT_EQ(
        to_json(d).dump(),
        R"({"file_name":"f","progress":100.0,"speed":null,"downloaded_bytes":1,"total_bytes":2,"total_files":3,"elapsed_time":0.25,"current_file_index":4})");
    FileCheckProgress p{"x", 100.0, 4, 4, 1.5, 0};
    EXPECT_EQ(
        to_json(p).dump(),
        R"({"current_file":"x","progress":100.0,"current_count":4,"total_files":4,"elapsed_time":1.5,"files_to_update":0})");
    // A default-built summary prints its counts as integers and its average as null.
    FileCheckCompleted empty{};
    EXPECT_EQ(
        to_json(empty).dump(),
        R"({"total_files":0,"files_to_update":0,"total_size":0,"total_time_seconds":0,"average_time_per_file_ms":null})");
    // 1.0/3.0 prints with 16 threes, the shortest text that reads back as the same double.
    FileCheckCompleted some{3, 1, 9, 2, 1.0 / 3.0};
    EXPECT_EQ(to_json(some)["average_time_per_file_ms"].dump(), "0.3333333333333333");
    // Infinity is treated like NaN, so progress prints as null.
    HashFileProgress h{"a", std::numeric_limits<double>::infinity(), 1, 0, 5};
    EXPECT_EQ(to_json(h).dump(),
              R"({"current_file":"a","progress":null,"processed_files":1,"total_files":0,"total_size":5})");
    EXPECT_EQ(to_json(DownloadErrorInfo{"p", "e"}).dump(), R"({"file":"p","error":"e"})");
}

}  // namespace
}  // namespace velmor::gamefiles
