#include "gamefiles/file_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <simdjson.h>
#include <nlohmann/json.hpp>

#include "core/file_reader.h"
#include "core/json.h"
#include "core/replace_file.h"
#include "gamefiles/fast_json.h"

namespace velmor::gamefiles {

namespace {

// An unordered DOM: the cache can hold a hundred thousand members, far too
// many for a key-order-keeping object.
using dom = nlohmann::json;

std::string sys_error() { return std::strerror(errno); }

std::string not_regular(const std::filesystem::path& file) { return file.string() + " is not a regular file"; }
std::string too_large(const std::filesystem::path& file) { return file.string() + " is too large for a file cache"; }

core::Result<std::uint64_t> read_u64(const dom& v, const char* what) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return core::err(std::string("invalid type for ") + what + ", expected " +
                     (std::strcmp(what, "nanos_since_epoch") == 0 ? "u32" : "u64"));
}

// Both records read from an object with two named members (in any order,
// others skipped) or from a two-element array.
using Members = std::pair<const dom*, const dom*>;

core::Result<Members> two_members(const dom& v, const char* first, const char* second, const char* record) {
    if (v.is_object()) {
        auto a = v.find(first);
        auto b = v.find(second);
        if (a == v.end()) return core::err(std::string("missing field `") + first + "`");
        if (b == v.end()) return core::err(std::string("missing field `") + second + "`");
        return Members{&*a, &*b};
    }
    if (v.is_array() && v.size() == 2) return Members{&v[0], &v[1]};
    return core::err(std::string("invalid type, expected struct ") + record);
}

core::Result<FileTime> time_from_parts(std::uint64_t secs, std::uint64_t nanos) {
    if (nanos > 0xffffffffull) return core::err("invalid value for nanos_since_epoch, expected u32");
    const std::uint64_t total_secs = secs + nanos / 1000000000ull;
    if (total_secs < secs || total_secs > static_cast<std::uint64_t>(INT64_MAX))
        return core::err("overflow deserializing SystemTime");
    return FileTime{static_cast<std::int64_t>(total_secs), static_cast<std::uint32_t>(nanos % 1000000000ull)};
}

core::Result<FileTime> read_time(const dom& v) {
    auto m = two_members(v, "secs_since_epoch", "nanos_since_epoch", "SystemTime");
    if (!m) return core::err(m.error());
    auto s = read_u64(*m->first, "secs_since_epoch");
    if (!s) return core::err(s.error());
    auto n = read_u64(*m->second, "nanos_since_epoch");
    if (!n) return core::err(n.error());
    return time_from_parts(*s, *n);
}

core::Result<CachedFileInfo> read_entry(const dom& v) {
    auto m = two_members(v, "hash", "last_modified", "CachedFileInfo");
    if (!m) return core::err(m.error());
    if (!m->first->is_string()) return core::err("invalid type for hash, expected a string");
    auto t = read_time(*m->second);
    if (!t) return core::err(t.error());
    return CachedFileInfo{m->first->get<std::string>(), *t};
}

// The fast reader settles the common document: an object of object-form
// entries, each member once. Anything else (arrays, repeated members, a
// fault) is left to the DOM reader above, which gives the fault's text.
constexpr std::size_t kCachePadding = simdjson::SIMDJSON_PADDING;
using Fields = simdjson::dom::object;

bool fast_u64(simdjson::dom::element v, std::uint64_t& out) {
    if (v.is_int64()) {
        const std::int64_t i = v.get_int64().value_unsafe();
        out = static_cast<std::uint64_t>(i);
        return i >= 0;
    }
    return !v.get_uint64().get(out);
}

bool fast_time(simdjson::dom::element v, FileTime& out) {
    Fields fields;
    if (v.get_object().get(fields)) return false;
    std::uint64_t secs = 0, nanos = 0;
    int seen = 0;
    for (auto field : fields) {
        const int bit = field.key == "secs_since_epoch" ? 1 : field.key == "nanos_since_epoch" ? 2 : 0;
        if (bit == 0) continue;
        if ((seen & bit) || !fast_u64(field.value, bit == 1 ? secs : nanos)) return false;
        seen |= bit;
    }
    if (seen != 3) return false;
    auto t = time_from_parts(secs, nanos);
    if (!t) return false;
    out = *t;
    return true;
}

bool fast_entry(simdjson::dom::element v, CachedFileInfo& out) {
    Fields fields;
    if (v.get_object().get(fields)) return false;
    int seen = 0;
    for (auto field : fields) {
        if (field.key == "hash") {
            std::string_view hash;
            if ((seen & 1) || field.value.get_string().get(hash)) return false;
            out.hash.assign(hash);
            seen |= 1;
        } else if (field.key == "last_modified") {
            if ((seen & 2) || !fast_time(field.value, out.last_modified)) return false;
            seen |= 2;
        }
    }
    return seen == 3;
}

std::optional<FileCache> read_cache_fast(std::string_view text, bool padded) {
    simdjson::dom::parser parser;
    simdjson::dom::element doc;
    if (parse_fast(parser, text.data(), text.size(), !padded, doc)) return std::nullopt;
    Fields top;
    if (doc.get_object().get(top)) return std::nullopt;
    FileCache cache;
    cache.reserve(top.size());
    for (auto field : top) {
        CachedFileInfo entry;
        if (!fast_entry(field.value, entry)) return std::nullopt;
        cache.insert_or_assign(std::string(field.key), std::move(entry));
    }
    return cache;
}

// A JSON string as the DOM writer gives it; plain printable ASCII, by far the
// common case, is copied as it is.
void append_json_text(std::string& out, std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
    });
    if (!plain) {
        out += dom(std::string(text)).dump(-1, ' ', false, dom::error_handler_t::replace);
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

void append_number(std::string& out, std::uint64_t n) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, r.ptr);
}

core::Result<FileCache> parse_cache_text(std::string_view text, bool padded) {
    if (auto fast = read_cache_fast(text, padded)) return std::move(*fast);
    auto parsed = core::parse_json<dom>(text);
    if (!parsed) return core::err(parsed.error());
    const dom& doc = *parsed;
    if (!doc.is_object()) return core::err("invalid type, expected a map");
    FileCache cache;
    cache.reserve(doc.size());
    for (auto& [key, value] : doc.items()) {
        auto entry = read_entry(value);
        if (!entry) return core::err(entry.error());
        cache.insert_or_assign(key, std::move(*entry));
    }
    return cache;
}

}  // namespace

core::Result<std::filesystem::path> get_cache_file_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return core::err(ec.message());
    return exe.parent_path() / "file_cache.json";
}

core::Result<FileCache> parse_file_cache(std::string_view text) { return parse_cache_text(text, false); }

namespace {

// Writes the compact JSON of the map into `out`, handing it to `flush`
// whenever it has grown past `piece` bytes (and once at the end), so that a
// large cache goes to disk through one small buffer instead of one the size
// of the whole text: in a fresh process every new page of memory costs a
// fault, and at a hundred thousand entries those faults cost more than the
// writing. `flush` empties `out` or returns false to stop.
template <typename Flush>
bool write_cache_text(const FileCache& cache, std::string& out, std::size_t piece, Flush flush) {
    out += '{';
    bool first = true;
    for (const auto& [path, entry] : cache) {
        if (entry.last_modified.secs < 0) continue;  // cannot be written; the file is hashed next time
        if (!first) out += ',';
        first = false;
        append_json_text(out, path);
        out += ":{\"hash\":";
        append_json_text(out, entry.hash);
        out += ",\"last_modified\":{\"secs_since_epoch\":";
        append_number(out, static_cast<std::uint64_t>(entry.last_modified.secs));
        out += ",\"nanos_since_epoch\":";
        append_number(out, entry.last_modified.nanos);
        out += "}}";
        if (out.size() >= piece && !flush(out)) return false;
    }
    out += '}';
    return flush(out);
}

}  // namespace

std::string write_file_cache(const FileCache& cache) {
    std::string out;
    out.reserve(cache.size() * 160 + 2);
    write_cache_text(cache, out, SIZE_MAX, [](std::string&) { return true; });
    return out;
}

namespace {

FileTime time_of(const timespec& t) {
    return {static_cast<std::int64_t>(t.tv_sec), static_cast<std::uint32_t>(t.tv_nsec)};
}

CacheFileStamp stamp_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size), time_of(st.st_mtim), time_of(st.st_ctim)};
}

// Entries before 1970 are left out of the file.
bool written(const CachedFileInfo& entry) { return entry.last_modified.secs >= 0; }

}  // namespace

std::optional<CacheFileStamp> cache_file_stamp(const std::filesystem::path& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return stamp_of(st);
}

bool set_cache_entry(FileCache& cache, std::string_view path, CachedFileInfo info) {
    auto it = cache.find(path);
    if (it == cache.end()) {
        const bool added = written(info);
        cache.emplace(std::string(path), std::move(info));
        return added;
    }
    if (it->second == info) return false;
    const bool was_written = written(it->second);
    it->second = std::move(info);
    return was_written || written(it->second);
}

core::Result<FileCache> load_file_cache(const std::filesystem::path& file, CacheFileStamp* stamp) {
    // A FIFO or device in the cache's place is refused, not waited on, and a
    // file larger than any cache is malformed: it is not read, whatever size
    // it states or turns out to have.
    const core::SizeLimit limit{static_cast<off_t>(kLargestCacheFile)};
    core::OpenedFile opened = core::open_regular(AT_FDCWD, file.c_str(), 0, limit);
    if (!opened) {
        const int e = opened.failure.error;
        if (opened.failure.step == core::ReadStep::TooLarge) return core::err(too_large(file));
        return core::err(e == EINVAL ? not_regular(file) : std::strerror(e));
    }
    if (stamp) *stamp = stamp_of(opened.st);
    std::string text;
    text.reserve(static_cast<std::size_t>(opened.st.st_size) + kCachePadding + 1);
    if (const int e = core::read_rest(opened.fd.get(), text, limit); e != 0)
        return core::err(e == EFBIG ? too_large(file) : std::strerror(e));
    opened.fd.reset();
    // Followed by room for the fast reader's padding, so it reads in place.
    const std::size_t size = text.size();
    text.append(kCachePadding, '\0');
    return parse_cache_text(std::string_view(text.data(), size), true);
}

core::Status save_file_cache(const std::filesystem::path& file, const FileCache& cache) {
    struct stat st;
    if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return core::err(not_regular(file));
    return core::replace_file(file, [&cache](const core::FileWriter& write) {
        constexpr std::size_t kPiece = 256 * 1024;
        std::string piece;
        piece.reserve(kPiece + 4096);
        return write_cache_text(cache, piece, kPiece, [&write](std::string& out) {
            const bool ok = write(out);
            out.clear();
            return ok;
        });
    });
}

core::Status clear_cache(const std::filesystem::path& file) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) return {};
    if (::unlink(file.c_str()) != 0) return core::err(sys_error());
    return {};
}

}  // namespace velmor::gamefiles
