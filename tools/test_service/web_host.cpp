// Routes of the test service's web host side. Every answer carries CORS
// headers, since the page fetches some of these documents itself.
//
// Knobs of the hash list (GET /gameserver/hash-file.json):
//   web.hash_list       the document's text, served as it is
//   web.hash_list_file  a file whose bytes are served instead
//   (neither: a list generated from the served game files folder, with
//   addresses <file server>/VELMOR/<path>)
//   web.hash_list.status  the status code (default 200)
//   web.hash_list.mode    "json_error" (a JSON error page), "not_json" (an
//                         HTML page), "silent" (no answer for
//                         web.hash_list.silent_ms, default 3000), "slow" (the
//                         body in small pieces 50 ms apart), "gzip" (the body
//                         gzip-encoded, as a web server with compression on
//                         sends it, when the request accepts gzip)
#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <openssl/evp.h>
#include <zlib.h>

#include "core/json.h"
#include "web_host_parts.h"

namespace velmor::testservice {

namespace {

std::string sha256_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    std::vector<char> buf(1 << 16);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        EVP_DigestUpdate(ctx, buf.data(), static_cast<std::size_t>(in.gcount()));
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, d, &len);
    EVP_MD_CTX_free(ctx);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[d[i] >> 4];
        out += hex[d[i] & 15];
    }
    return out;
}

std::string generated_hash_list(const ServiceContext& ctx) {
    core::json files = core::json::array();
    const auto& root = ctx.options.game_files;
    std::error_code ec;
    if (!root.empty() && std::filesystem::is_directory(root, ec)) {
        std::vector<std::filesystem::path> paths;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (it->is_regular_file()) paths.push_back(it->path());
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            std::string rel = std::filesystem::relative(p, root).generic_string();
            core::json e = core::json::object();
            e["path"] = rel;
            e["hash"] = sha256_file(p);
            e["size"] = std::filesystem::file_size(p);
            e["url"] = ctx.file_url + "/VELMOR/" + rel;
            files.push_back(std::move(e));
        }
    }
    core::json doc = core::json::object();
    doc["files"] = std::move(files);
    return doc.dump();
}

// `text` as one gzip member, or nothing when zlib fails.
std::optional<std::string> gzipped(const std::string& text) {
    z_stream z{};
    // 15 window bits, +16 for the gzip wrapper.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

bool accepts_gzip(const httplib::Request& req) {
    return req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
}

std::string hash_list_body(const ServiceContext& ctx) {
    if (auto inline_doc = ctx.knobs.get("web.hash_list")) return *inline_doc;
    if (auto file = ctx.knobs.get("web.hash_list_file")) {
        std::ifstream in(*file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    return generated_hash_list(ctx);
}

}  // namespace

void pause_for(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void register_web_host_hash_list(httplib::Server& server, ServiceContext& ctx) {
    server.Get("/gameserver/hash-file.json", [&ctx](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(ctx.knobs.get_or("web.hash_list.status", "200"));
        const std::string mode = ctx.knobs.get_or("web.hash_list.mode", "");
        if (mode == "silent") {
            pause_for(std::stoi(ctx.knobs.get_or("web.hash_list.silent_ms", "3000")));
            return;
        }
        if (mode == "json_error") {
            res.set_content(R"({"error":"Not Found","status":)" + std::to_string(res.status) + "}", "application/json");
            return;
        }
        if (mode == "not_json") {
            res.set_content("<html><body><h1>Service unavailable</h1></body></html>", "text/html");
            return;
        }
        auto body = std::make_shared<std::string>(hash_list_body(ctx));
        if (mode == "gzip" && accepts_gzip(req)) {
            auto packed = gzipped(*body);
            if (!packed) {
                res.status = 500;
                return;
            }
            // Through a content provider, which the server sends as it is.
            res.set_header("Content-Encoding", "gzip");
            auto bytes = std::make_shared<std::string>(std::move(*packed));
            res.set_content_provider(bytes->size(), "application/json",
                                     [bytes](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         sink.write(bytes->data() + offset, std::min(length, bytes->size() - offset));
                                         return true;
                                     });
            return;
        }
        if (mode == "slow") {
            res.set_content_provider(body->size(), "application/json",
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         pause_for(50);
                                         std::size_t n = std::min<std::size_t>(64, body->size() - offset);
                                         sink.write(body->data() + offset, n);
                                         return true;
                                     });
            return;
        }
        res.set_content(*body, "application/json");
    });
}

void register_web_host(httplib::Server& server, ServiceContext& ctx) {
    server.set_default_headers({{"Access-Control-Allow-Origin", "*"},
                                {"Access-Control-Allow-Methods", "GET, OPTIONS"},
                                {"Access-Control-Allow-Headers", "Content-Type"}});
    server.Options(".*", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    register_web_host_hash_list(server, ctx);
    register_web_host_server_list(server, ctx);
    register_web_host_news(server, ctx);
}

}  // namespace velmor::testservice
