/*
 * Serves the embedded front end. Lookup is a binary search over the entries sorted by path, tried
 * with the exact path, then with ".html" appended, then as "/index.html". The entry found is
 * Brotli-decompressed into a buffer of its recorded size. Its MIME type comes from the extension
 * of the entry that answered, not from the path asked for.
 */
#include "appinfo/asset_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <brotli/decode.h>

namespace velmor::appinfo {

namespace {

std::optional<std::string> decompress(const AssetEntry& e) {
    std::string out(e.size, '\0');
    std::size_t size = e.size;
    auto rc = BrotliDecoderDecompress(e.compressed.size(), reinterpret_cast<const uint8_t*>(e.compressed.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data()));
    // A stream that fails to decode, or decodes to a length other than the recorded one, gives
    // nothing rather than a short file.
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != e.size) return std::nullopt;
    return out;
}

}  // namespace

const AssetEntry* AssetTable::find(std::string_view path) const {
    const AssetEntry* begin = data_.entries;
    const AssetEntry* end = data_.entries + data_.count;
    // lower_bound relies on the entries being sorted by path; the entry it lands on is used only
    // if its path is equal.
    auto it = std::lower_bound(begin, end, path, [](const AssetEntry& e, std::string_view p) { return e.path < p; });
    return it != end && it->path == path ? it : nullptr;
}

std::optional<ServedAsset> AssetTable::serve(std::string_view path) const {
    std::string key(path);
    // A path without a leading slash gets one, so "app.js" looks up "/app.js".
    if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
    const AssetEntry* e = find(key);
    if (!e) e = find(key + ".html");
    if (!e) e = find("/index.html");
    if (!e) return std::nullopt;
    auto bytes = decompress(*e);
    if (!bytes) return std::nullopt;
    return ServedAsset{std::string(e->path), std::move(*bytes), mime_type_for(e->path)};
}

std::string mime_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
        {".html", "text/html"},
        {".htm", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".json", "application/json"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},
        {".svg", "image/svg+xml"},
        {".ico", "image/vnd.microsoft.icon"},
        {".webp", "image/webp"},
        {".woff", "font/woff"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
    }};
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // Only a dot in the last segment counts: "/a.b/file" has no extension and gets
    // application/octet-stream, while "/X.PNG" is lowercased and matches ".png".
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        std::string ext(path.substr(dot));
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const auto& [suffix, type] : kTypes)
            if (ext == suffix) return std::string(type);
    }
    return "application/octet-stream";
}

}  // namespace velmor::appinfo
