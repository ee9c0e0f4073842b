#include "gamefiles/file_cache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace velmor::gamefiles {

namespace {

// An unordered DOM: the cache can hold a hundred thousand members, far too
// many for a key-order-keeping object.
using dom = nlohmann::json;

std::string sys_error() { return std::strerror(errno); }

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

core::Result<FileTime> read_time(const dom& v) {
    auto m = two_members(v, "secs_since_epoch", "nanos_since_epoch", "SystemTime");
    if (!m) return core::err(m.error());
    auto s = read_u64(*m->first, "secs_since_epoch");
    if (!s) return core::err(s.error());
    auto n = read_u64(*m->second, "nanos_since_epoch");
    if (!n) return core::err(n.error());
    if (*n > 0xffffffffull) return core::err("invalid value for nanos_since_epoch, expected u32");
    const std::uint64_t total_secs = *s + *n / 1000000000ull;
    if (total_secs < *s || total_secs > static_cast<std::uint64_t>(INT64_MAX))
        return core::err("overflow deserializing SystemTime");
    return FileTime{static_cast<std::int64_t>(total_secs), static_cast<std::uint32_t>(*n % 1000000000ull)};
}

core::Result<CachedFileInfo> read_entry(const dom& v) {
    auto m = two_members(v, "hash", "last_modified", "CachedFileInfo");
    if (!m) return core::err(m.error());
    if (!m->first->is_string()) return core::err("invalid type for hash, expected a string");
    auto t = read_time(*m->second);
    if (!t) return core::err(t.error());
    return CachedFileInfo{m->first->get<std::string>(), *t};
}

}  // namespace

core::Result<std::filesystem::path> get_cache_file_path() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return core::err(ec.message());
    return exe.parent_path() / "file_cache.json";
}

core::Result<FileCache> parse_file_cache(std::string_view text) {
    dom doc;
    try {
        doc = dom::parse(text.begin(), text.end());
    } catch (const dom::exception& e) {
        return core::err(e.what());
    }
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

std::string write_file_cache(const FileCache& cache) {
    std::string out;
    out.reserve(cache.size() * 160 + 2);
    out += '{';
    bool first = true;
    for (const auto& [path, entry] : cache) {
        if (entry.last_modified.secs < 0) continue;  // cannot be written; the file is hashed next time
        if (!first) out += ',';
        first = false;
        out += dom(path).dump(-1, ' ', false, dom::error_handler_t::replace);
        out += ":{\"hash\":";
        out += dom(entry.hash).dump(-1, ' ', false, dom::error_handler_t::replace);
        out += ",\"last_modified\":{\"secs_since_epoch\":";
        out += std::to_string(entry.last_modified.secs);
        out += ",\"nanos_since_epoch\":";
        out += std::to_string(entry.last_modified.nanos);
        out += "}}";
    }
    out += '}';
    return out;
}

core::Result<FileCache> load_file_cache(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return core::err(sys_error());
    std::string text;
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            auto e = sys_error();
            ::close(fd);
            return core::err(e);
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse_file_cache(text);
}

core::Status save_file_cache(const std::filesystem::path& file, const FileCache& cache) {
    const std::string text = write_file_cache(cache);
    std::string tmp = file.string() + ".XXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return core::err(sys_error());
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            auto e = n < 0 ? sys_error() : std::string("write accepted no bytes");
            ::close(fd);
            ::unlink(tmp.c_str());
            return core::err(e);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 || ::rename(tmp.c_str(), file.c_str()) != 0) {
        auto e = sys_error();
        ::unlink(tmp.c_str());
        return core::err(e);
    }
    return {};
}

core::Status clear_cache(const std::filesystem::path& file) {
    struct stat st;
    if (::lstat(file.c_str(), &st) != 0) return {};
    if (::unlink(file.c_str()) != 0) return core::err(sys_error());
    return {};
}

}  // namespace velmor::gamefiles
