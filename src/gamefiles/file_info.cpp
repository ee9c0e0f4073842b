/*
 * Reads and writes hash-list FileInfo records as JSON. A record comes either as an object with
 * path, hash, size and url in any order, other keys skipped, or as a four-element array in that
 * order. Both forms go through take_field, so their checks and error texts match. The lenient
 * readers take what they can from an object and leave the rest at defaults. The ArgSpec builders
 * wrap the strict readers as argument checks that keep only the error text.
 */
#include "gamefiles/file_info.h"

#include <algorithm>
#include <array>
#include <optional>

namespace velmor::gamefiles {

namespace {

// Caps the upfront reservation in read_file_info_array; a longer array is still read in full as
// the vector grows.
constexpr std::size_t kMaxReserved = 13107;

std::optional<std::string> check_text(const json& v) {
    if (v.is_string()) return std::nullopt;
    return core::invalid_type(v, "a string");
}

// -1 is an invalid value for u64, while 1.5 or "7" are an invalid type.
std::optional<std::string> check_size(const json& v) {
    if (v.is_number_unsigned()) return std::nullopt;
    if (v.is_number_integer()) {
        if (v.get<std::int64_t>() >= 0) return std::nullopt;
        return core::invalid_value(v, "u64");
    }
    return core::invalid_type(v, "u64");
}

// This order is also the array form's element order and the order in which missing fields are
// reported.
enum Field { kPath, kHash, kSize, kUrl, kFieldCount };
constexpr std::array<const char*, kFieldCount> kFieldNames = {"path", "hash", "size", "url"};

// Checks one field's value and stores it; the error text on a mismatch.
std::optional<std::string> take_field(Field f, const json& v, FileInfo& out) {
    if (f == kSize) {
        if (auto e = check_size(v)) return e;
        out.size = v.get<std::uint64_t>();
        return std::nullopt;
    }
    if (auto e = check_text(v)) return e;
    std::string& dst = f == kPath ? out.path : f == kHash ? out.hash : out.url;
    dst = v.get<std::string>();
    return std::nullopt;
}

core::Result<FileInfo> read_object(const json& value) {
    FileInfo out;
    std::array<bool, kFieldCount> seen{};
    for (auto it = value.begin(); it != value.end(); ++it) {
        const auto name = std::find(kFieldNames.begin(), kFieldNames.end(), it.key());
        if (name == kFieldNames.end()) continue;
        auto f = static_cast<Field>(name - kFieldNames.begin());
        // A key met twice is refused even when both values are valid.
        if (seen[f]) return core::err("duplicate field `" + it.key() + "`");
        seen[f] = true;
        if (auto e = take_field(f, it.value(), out)) return core::err(*e);
    }
    // Only the first missing field is named: an object with just url reports path.
    for (int f = 0; f < kFieldCount; ++f)
        if (!seen[f]) return core::err(std::string("missing field `") + kFieldNames[f] + "`");
    return out;
}

core::Result<FileInfo> read_array(const json& value) {
    FileInfo out;
    const std::size_t n = value.size();
    // Present elements, up to four, are checked before the length, so ["a", 5] fails on the hash's
    // type, not on the length.
    for (std::size_t i = 0; i < std::min<std::size_t>(n, kFieldCount); ++i)
        if (auto e = take_field(static_cast<Field>(i), value[i], out)) return core::err(*e);
    if (n < kFieldCount)
        return core::err("invalid length " + std::to_string(n) + ", expected struct FileInfo with 4 elements");
    if (n > kFieldCount) return core::err("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return out;
}

// An empty view for a missing or non-string member; otherwise a view into element's own string,
// valid only while element lives.
std::string_view lenient_text(const json& element, const char* key) {
    auto it = element.find(key);
    if (it == element.end() || !it->is_string()) return {};
    return it->get_ref<const std::string&>();
}

}  // namespace

json to_json(const FileInfo& info) {
    json j = json::object();
    j["path"] = info.path;
    j["hash"] = info.hash;
    j["size"] = info.size;
    j["url"] = info.url;
    return j;
}

json to_json(const std::vector<FileInfo>& files) {
    json arr = json::array();
    arr.get_ref<json::array_t&>().reserve(files.size());
    for (const auto& f : files) arr.push_back(to_json(f));
    return arr;
}

std::string write_hash_file(const HashFile& file) {
    json doc = json::object();
    doc["files"] = to_json(file.files);
    return doc.dump();
}

core::Result<FileInfo> read_file_info(const json& value) {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return core::err(core::invalid_type(value, "struct FileInfo"));
}

core::Result<std::vector<FileInfo>> read_file_info_array(const json& value) {
    if (!value.is_array()) return core::err(core::invalid_type(value, "a sequence"));
    std::vector<FileInfo> out;
    out.reserve(std::min(value.size(), kMaxReserved));
    for (const auto& element : value) {
        auto info = read_file_info(element);
        if (!info) return core::err(info.error());
        out.push_back(std::move(*info));
    }
    return out;
}

// Converts the view to an owning FileInfo, so the result can outlive element.
FileInfo read_file_info_lenient(const json& element) { return view_file_info_lenient(element).to_file_info(); }

FileInfoView view_file_info_lenient(const json& element) {
    FileInfoView out;
    if (!element.is_object()) return out;
    out.path = lenient_text(element, "path");
    out.hash = lenient_text(element, "hash");
    out.url = lenient_text(element, "url");
    auto size = element.find("size");
    // A size that check_size refuses, negative or not an integer, is left at the view's default.
    if (size != element.end() && !check_size(*size)) out.size = size->get<std::uint64_t>();
    return out;
}

// Validates only: the parsed record is discarded and just the error text is kept.
commands::ArgSpec file_info_arg(std::string key) {
    return {std::move(key), [](const json& v) -> std::optional<std::string> {
                auto r = read_file_info(v);
                if (r) return std::nullopt;
                return r.error();
            }};
}

commands::ArgSpec file_info_array_arg(std::string key) {
    return {std::move(key), [](const json& v) -> std::optional<std::string> {
                auto r = read_file_info_array(v);
                if (r) return std::nullopt;
                return r.error();
            }};
}

}  // namespace velmor::gamefiles
