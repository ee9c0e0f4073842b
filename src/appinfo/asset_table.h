#pragma once
// The front end compiled into the program: each file's bytes, Brotli-
// compressed at build time (identical files share one block), served
// decompressed with the ".html" and "index.html" fallbacks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmor::appinfo {

struct AssetEntry {
    std::string_view path;        // "/index.html"
    std::string_view compressed;  // Brotli stream
    std::size_t size;             // decompressed size
};

struct AssetTableData {
    const AssetEntry* entries;
    std::size_t count;
    std::string_view app_js_hash;     // "'sha256-…'"
    std::string_view router_js_hash;  // "'sha256-…'"
};

struct ServedAsset {
    std::string path;  // the table key that answered
    std::string bytes;
    std::string mime_type;
};

class AssetTable {
public:
    explicit AssetTable(const AssetTableData& data) : data_(data) {}
    // Exact path, then path + ".html", then "/index.html"; nothing when all miss.
    std::optional<ServedAsset> serve(std::string_view path) const;
    const AssetEntry* find(std::string_view path) const;
    const AssetTableData& data() const { return data_; }

private:
    const AssetTableData& data_;
};

std::string mime_type_for(std::string_view path);

// The table the build generated from frontend/.
const AssetTableData& embedded_assets();

}  // namespace velmor::appinfo
