// The strict FileInfo reader over any JSON value: it accepts exactly the two
// forms with the right member types, what it accepts survives the writer, and
// an array is accepted exactly when every element is.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "fuzz_check.h"
#include "gamefiles/file_info.h"

namespace {

using velmor::gamefiles::FileInfo;
using velmor::gamefiles::json;

bool is_size(const json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

// Whether a value has one of the two accepted shapes, judged from the value
// alone.
bool acceptable(const json& v) {
    if (v.is_object()) {
        auto has = [&](const char* k, bool (*ok)(const json&)) { return v.contains(k) && ok(v.at(k)); };
        auto is_text = [](const json& m) { return m.is_string(); };
        return has("path", is_text) && has("hash", is_text) && has("size", is_size) && has("url", is_text);
    }
    if (v.is_array()) return v.size() == 4 && v[0].is_string() && v[1].is_string() && is_size(v[2]) && v[3].is_string();
    return false;
}

bool known_error(std::string_view e) {
    for (std::string_view start : {"invalid type: ", "invalid value: ", "missing field `", "invalid length "})
        if (e.starts_with(start)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Read as the launcher's readers read outside JSON.
    auto parsed = core::parse_json(text);
    if (!parsed) return 0;
    const json value = std::move(*parsed);

    const auto info = velmor::gamefiles::read_file_info(value);
    FUZZ_CHECK(info.ok() == acceptable(value), velmor::fuzz::printable(text));
    if (!info) {
        FUZZ_CHECK(known_error(info.error()), info.error());
    } else {
        const json written = velmor::gamefiles::to_json(*info);
        auto back = velmor::gamefiles::read_file_info(written);
        FUZZ_CHECK(back.ok() && *back == *info, written.dump());
        FUZZ_CHECK(velmor::gamefiles::read_file_info_lenient(written) == *info, written.dump());
        // A written hash list reads back entry by entry.
        const json doc = json::parse(velmor::gamefiles::write_hash_file({{*info, *info}}), nullptr, false);
        auto files = velmor::gamefiles::read_file_info_array(doc.value("files", json()));
        FUZZ_CHECK(files.ok() && files->size() == 2 && (*files)[1] == *info, doc.dump());
    }

    // The array reading is the element reading, element by element.
    const json pair = json::array({value, value});
    auto both = velmor::gamefiles::read_file_info_array(pair);
    FUZZ_CHECK(both.ok() == info.ok(), velmor::fuzz::printable(text));
    if (!both) FUZZ_CHECK(both.error() == info.error(), both.error());
    if (value.is_array()) {
        auto elements = velmor::gamefiles::read_file_info_array(value);
        bool all = true;
        for (const auto& e : value) all = all && acceptable(e);
        FUZZ_CHECK(elements.ok() == all, velmor::fuzz::printable(text));
        if (elements) FUZZ_CHECK(elements->size() == value.size(), velmor::fuzz::printable(text));
    }
    return 0;
}
