// Writes the asset table compiled into the program back out to a folder,
// decompressed, so page tests check the bytes that ship.
//
// usage: asset_dump OUTDIR
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "appinfo/asset_table.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        // Wrong usage exits with 2, which keeps it apart from the 1 returned when an asset fails.
        return 2;
    }
    const fs::path out = argv[1];
    const velmor::appinfo::AssetTable table(velmor::appinfo::embedded_assets());
    const auto& data = table.data();
    for (std::size_t i = 0; i < data.count; ++i) {
        const auto& entry = data.entries[i];
        auto asset = table.serve(entry.path);
        // An empty result, or one served under a path other than the entry's own, counts as a
        // failed decompression and stops the dump at that entry.
        if (!asset || asset->path != entry.path) {
            std::fprintf(stderr, "asset_dump: cannot decompress %.*s\n", static_cast<int>(entry.path.size()),
                         entry.path.data());
            return 1;
        }
        // Drops the entry path's first character; a leading '/' kept here would make operator/
        // discard out.
        const fs::path file = out / fs::path(std::string(entry.path.substr(1)));
        std::error_code ec;
        // The error is ignored on purpose; a folder that cannot be made surfaces as the write
        // failure below.
        fs::create_directories(file.parent_path(), ec);
        std::ofstream os(file, std::ios::binary | std::ios::trunc);
        os.write(asset->bytes.data(), static_cast<std::streamsize>(asset->bytes.size()));
        // One check covers both open and write: a stream that failed to open stays failed, and
        // write does nothing.
        if (!os) {
            std::fprintf(stderr, "asset_dump: cannot write %s\n", file.c_str());
            return 1;
        }
    }
    return 0;
}
