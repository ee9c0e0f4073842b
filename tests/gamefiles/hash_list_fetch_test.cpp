// The hash list's request against servers that keep it waiting or send more
// than a list can hold, for both of its readers.
#include <gtest/gtest.h>

#include <functional>

#include "gamefiles/server_hash_file.h"
#include "test_support/gzip_bomb.h"
#include "test_support/stubborn_cases.h"

namespace velmor::gamefiles {
namespace {

using namespace std::chrono_literals;
namespace ts = ::test_support;
namespace behaviours = ts::behaviours;

using ListReader = std::function<std::string(const std::string& url, const net::Limits&)>;

// Each reader is reduced to its error text, empty on success, so every case checks both readers
// the same way.
const std::vector<std::pair<const char*, ListReader>> kReaders = {
    {"entries",
     [](const std::string& url, const net::Limits& limits) {
         auto r = fetch_hash_list_entries(url, limits);
         return r ? std::string() : r.error();
     }},
    {"document",
     [](const std::string& url, const net::Limits& limits) {
         auto r = fetch_hash_list_document(url, limits);
         return r ? std::string() : r.error();
     }},
};

// The smallest valid list; the padded cases wrap it to reach their sizes.
const std::string kList = R"({"files":[]})";

TEST(HashListFetch, EndsWithEveryWayOfWaiting) {
    for (const auto& reader : kReaders) {
        SCOPED_TRACE(reader.first);
        ts::expect_each_ends(ts::stubborn_cases(), [&](const std::string& url) {
            // Each reader must end on every stubborn behaviour under the shortened limits.
            return reader.second(url, ts::impatient(hash_list_limits()));
        });
    }
}

TEST(HashListFetch, AnAnswerOverTheCapFailsAsSoonAsItShows) {
    // 1 << 20 is 1048576, the number in the expected error text.
    constexpr std::uint64_t kCap = 1 << 20;
    net::Limits limits = ts::impatient(hash_list_limits());
    limits.kept_bytes = kCap;
    const std::string over = "the answer is larger than 1048576 bytes";
    struct Case {
        const char* name;
        ts::Behaviour behaviour;
        std::string expected;
    } cases[] = {
        {"at the cap", behaviours::padded(kCap, kList), ""},
        {"one byte over, announced", behaviours::padded(kCap + 1, kList), over},
        {"one byte over, not announced", behaviours::padded(kCap + 1, kList, false), over},
        {"announced far over, nothing sent", behaviours::announcing(kCap * 1024), over},
        {"gzip at the cap", behaviours::answer("Content-Encoding: gzip\r\n", ts::gzip_padded(kCap, kList)), ""},
        {"gzip bomb", behaviours::answer("Content-Encoding: gzip\r\n", ts::gzip_padded(kCap * 64, kList)), over},
    };
    for (const auto& [name, read] : kReaders)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.name);
            ts::StubbornServer server(c.behaviour);
            ts::expect_outcome(read(server.url(), limits), c.expected);
        }
}

// The real cap, where it costs nothing: a head that announces more.
TEST(HashListFetch, TheCapIs256MiB) {
    // 256 << 20 is 268435456 bytes.
    EXPECT_EQ(hash_list_limits().kept_bytes, std::uint64_t{256} << 20);
    net::Limits limits = hash_list_limits();
    limits.stall_limit = 2s;
    // The head alone announces one byte over the cap, so the refusal needs no body.
    ts::StubbornServer server(behaviours::announcing((std::uint64_t{256} << 20) + 1));
    EXPECT_EQ(kReaders[0].second(server.url(), limits), "the answer is larger than 268435456 bytes");
}

}  // namespace
}  // namespace velmor::gamefiles
