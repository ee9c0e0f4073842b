// The compiled-in asset table against the files it was built from, and the
// serving rules on small hand-made tables.
#include <gtest/gtest.h>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "appinfo/asset_table.h"

namespace fs = std::filesystem;
using velmor::appinfo::AssetEntry;
using velmor::appinfo::AssetTable;
using velmor::appinfo::AssetTableData;
using Files = std::map<std::string, std::string>;

namespace {

// Reads the file as raw bytes, so the comparison with served bytes is exact.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The files the table must hold: frontend/ plus the generated page config.
std::map<std::string, fs::path> expected_files() {
    std::map<std::string, fs::path> files;
    // Keys are the path below the frontend folder with forward slashes and a leading slash, so
    // frontend/assets/icon.png becomes "/assets/icon.png", the form `serve` is asked with.
    for (const auto& e : fs::recursive_directory_iterator(VELMOR_FRONTEND_DIR))
        if (e.is_regular_file()) files["/" + fs::relative(e.path(), VELMOR_FRONTEND_DIR).generic_string()] = e.path();
    // The page config is expected only when the build names a file for it.
    if (std::string(VELMOR_PAGE_CONFIG_JS).size() > 0) files["/page-config.js"] = VELMOR_PAGE_CONFIG_JS;
    return files;
}

// Gives the script's hash in the Content Security Policy source form: the 32-byte SHA-256 digest
// base64-encodes to 44 characters, which with the terminating NUL fits the 64-byte buffer.
std::string script_hash(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char b64[64];
    int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

std::string brotli(const std::string& in) {
    std::size_t size = BrotliEncoderMaxCompressedSize(in.size()) + 16;
    std::string out(size, '\0');
    // `size` goes in as the buffer's capacity and comes back as the encoded length, which the
    // resize below then cuts the string to.
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                      reinterpret_cast<const uint8_t*>(in.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A small table of plain texts, sorted by path as the packer writes it.
struct SmallTable {
    explicit SmallTable(const std::map<std::string, std::string>& files) {
        // A std::map iterates in key order, so the paths come out sorted as the packer writes
        // them.
        for (auto& [path, text] : files) {
            paths.push_back(path);
            blocks.push_back(brotli(text));
            sizes.push_back(text.size());
        }
        // Entries are made only after the three vectors are full, so no later push_back can move
        // the strings they refer to.
        for (std::size_t i = 0; i < paths.size(); ++i) entries.push_back({paths[i], blocks[i], sizes[i]});
        data = {entries.data(), entries.size(), "", ""};
    }
    std::vector<std::string> paths, blocks;
    std::vector<std::size_t> sizes;
    std::vector<AssetEntry> entries;
    AssetTableData data{};
};

}  // namespace

TEST(EmbeddedAssets, EveryFileIsServedByteIdentical) {
    // The count check rules out entries beyond the expected files; the loop then checks each
    // expected file's path, bytes and type.
    const AssetTable table(velmor::appinfo::embedded_assets());
    const auto files = expected_files();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(table.data().count, files.size());
    for (const auto& [path, file] : files) {
        auto served = table.serve(path);
        ASSERT_TRUE(served) << path;
        EXPECT_EQ(served->path, path);
        EXPECT_TRUE(served->bytes == read_file(file)) << path << " differs from " << file;
        EXPECT_EQ(served->mime_type, velmor::appinfo::mime_type_for(path));
    }
}

TEST(EmbeddedAssets, IdenticalFilesShareOneBlockAndScriptsAreHashed) {
    const AssetTable table(velmor::appinfo::embedded_assets());
    const auto& d = table.data();
    // Maps served content to the first block that held it; any later entry with the same content
    // must point at that same block, not merely hold equal bytes.
    std::map<std::string, const char*> block_of;
    for (std::size_t i = 0; i < d.count; ++i) {
        auto bytes = table.serve(d.entries[i].path)->bytes;
        auto [it, fresh] = block_of.try_emplace(bytes, d.entries[i].compressed.data());
        if (!fresh) {
            EXPECT_EQ(it->second, d.entries[i].compressed.data()) << d.entries[i].path;
        }
    }
    const auto files = expected_files();
    for (auto [script, hash] : {std::pair{"/app.js", d.app_js_hash}, std::pair{"/router.js", d.router_js_hash}}) {
        // A script is checked only if the frontend has it.
        if (!files.count(script)) continue;
        EXPECT_EQ(hash, script_hash(read_file(files.at(script)))) << script;
    }
}

TEST(AssetServing, FallsBackToHtmlThenIndex) {
    SmallTable t(
        Files{{"/index.html", "index"}, {"/login.html", "login"}, {"/app.js", "js"}, {"/sub/page.html", "sub"}});
    const AssetTable table(t.data);
    // Lookup tries the exact path, then the path with ".html", then "/index.html"; matching is
    // case-sensitive, so "/APP.JS" falls through to the index.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/app.js", "/app.js"},         {"/login", "/login.html"},
        {"/login.html", "/login.html"}, {"/sub/page", "/sub/page.html"},
        {"/missing", "/index.html"},    {"", "/index.html"},
        {"/", "/index.html"},           {"/APP.JS", "/index.html"},
    };
    for (const auto& [asked, answered] : cases) {
        auto served = table.serve(asked);
        ASSERT_TRUE(served) << asked;
        EXPECT_EQ(served->path, answered) << asked;
    }
    // The fallback serves the .html file's own bytes, not just its name.
    EXPECT_EQ(table.serve("/login")->bytes, "login");
}

TEST(AssetServing, NotFoundOnlyWithoutIndex) {
    SmallTable t(Files{{"/login.html", "login"}});
    const AssetTable table(t.data);
    // With no "/index.html" in the table, a miss has nothing to fall back to and serves nothing.
    EXPECT_FALSE(table.serve("/missing"));
    EXPECT_FALSE(table.serve(""));
    ASSERT_TRUE(table.serve("/login"));
}

TEST(AssetServing, MimeTypeByExtension) {
    // The extension is matched without regard to case ("LOGO.PNG"), and only in the last path
    // segment: the dot in "/a.d/file" is no extension.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/index.html", "text/html"},
        {"/app.js", "text/javascript"},
        {"/index.css", "text/css"},
        {"/translations.json", "application/json"},
        {"/assets/icon.png", "image/png"},
        {"/assets/close.svg", "image/svg+xml"},
        {"/assets/favicon.ico", "image/vnd.microsoft.icon"},
        {"/assets/LOGO.PNG", "image/png"},
        {"/fonts/a.woff2", "font/woff2"},
        {"/README", "application/octet-stream"},
        {"/a.d/file", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(velmor::appinfo::mime_type_for(path), type) << path;
}
