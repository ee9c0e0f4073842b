// The hash list comes from a web host and the file cache from a file beside
// the launcher: a document nested past any real one, or cut short by a NUL
// byte, is refused with the reader's text, never built nor half read.
#include <gtest/gtest.h>

#include <functional>

#include "core/json.h"
#include "gamefiles/file_cache.h"
#include "gamefiles/server_hash_file.h"
#include "test_support/gamefiles_fixture.h"
#include "test_support/hostile_json.h"

namespace velmor::gamefiles {
namespace {

using test_support::hostile_documents;
using test_support::nested_arrays;
using testing::TempDir;

std::string in_hash_list(const std::string& inner) { return R"({"files":[{"path":"x","extra":)" + inner + "}]}"; }

std::string in_cache_entry(const std::string& inner) {
    return R"({"a":{"hash":"h","last_modified":{"secs_since_epoch":1,"nanos_since_epoch":0},"z":)" + inner + "}}";
}

template <class T>
core::Status status_of(const core::Result<T>& r) {
    if (r) return {};
    return core::err(r.error());
}

struct Reader {
    const char* name;
    std::function<core::Status(const std::string&)> read;
    std::string (*wrap)(const std::string&);  // a value into a document the reader takes
    std::size_t levels;                       // those the wrapping adds
};

std::vector<Reader> readers(const TempDir& dir) {
    const auto cache_file = dir.path() / "file_cache.json";
    return {
        {"hash list", [](const std::string& text) { return status_of(ServerHashFile::parse(text)); }, in_hash_list, 3},
        {"file cache text", [](const std::string& text) { return status_of(parse_file_cache(text)); }, in_cache_entry,
         2},
        {"file cache file",
         [cache_file](const std::string& text) {
             test_support::write_file(cache_file, text);
             return status_of(load_file_cache(cache_file));
         },
         in_cache_entry, 2},
    };
}

TEST(HostileDocuments, DeepNestingAndNulBytesAreRefusedByEveryReader) {
    TempDir dir;
    for (const auto& reader : readers(dir)) {
        SCOPED_TRACE(reader.name);
        for (const auto& doc : hostile_documents(reader.wrap, reader.wrap("1"))) {
            auto r = reader.read(doc.text);
            ASSERT_FALSE(r) << doc.shape;
            EXPECT_NE(r.error().find(doc.fault), std::string::npos) << r.error();
        }
    }
}

// The fast readers draw the line where the DOM reader does.
TEST(HostileDocuments, TheFastReadersKeepTheSameBound) {
    TempDir dir;
    for (const auto& reader : readers(dir)) {
        SCOPED_TRACE(reader.name);
        const std::size_t inner = core::kJsonDepthLimit - reader.levels;
        auto taken = reader.read(reader.wrap(nested_arrays(inner)));
        EXPECT_TRUE(taken) << taken.error();
        auto refused = reader.read(reader.wrap(nested_arrays(inner + 1)));
        ASSERT_FALSE(refused);
        EXPECT_NE(refused.error().find(test_support::kTooDeep), std::string::npos) << refused.error();
    }
}

}  // namespace
}  // namespace velmor::gamefiles
