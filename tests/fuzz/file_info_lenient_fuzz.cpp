// The lenient hash-list reading never fails and takes each member exactly
// when it has the right type; what it reads, written as a hash list, reads
// back strictly to the same records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "fuzz_check.h"
#include "gamefiles/file_info.h"

namespace {

using velmor::gamefiles::FileInfo;
using velmor::gamefiles::json;

std::string expected_text(const json& element, const char* key) {
    if (!element.is_object() || !element.contains(key) || !element.at(key).is_string()) return {};
    return element.at(key).get<std::string>();
}

std::uint64_t expected_size(const json& element) {
    if (!element.is_object() || !element.contains("size")) return 0;
    const json& v = element.at("size");
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Read as the launcher's readers read outside JSON.
    auto parsed = core::parse_json(text);
    if (!parsed) return 0;
    const json value = std::move(*parsed);

    // A hash list's `files`, or the value itself as a one-element list.
    json elements = json::array({value});
    if (value.is_object() && value.contains("files") && value.at("files").is_array()) elements = value.at("files");
    else if (value.is_array()) elements = value;

    std::vector<FileInfo> read;
    for (const auto& element : elements) {
        const FileInfo info = velmor::gamefiles::read_file_info_lenient(element);
        const FileInfo expect{expected_text(element, "path"), expected_text(element, "hash"), expected_size(element),
                              expected_text(element, "url")};
        FUZZ_CHECK(info == expect, element.dump(-1, ' ', false, json::error_handler_t::replace));
        read.push_back(info);
    }

    const std::string written = velmor::gamefiles::write_hash_file({read});
    const json doc = json::parse(written, nullptr, false);
    FUZZ_CHECK(!doc.is_discarded() && doc.is_object() && doc.size() == 1, written);
    auto back = velmor::gamefiles::read_file_info_array(doc.at("files"));
    FUZZ_CHECK(back.ok() && *back == read, written);
    return 0;
}
