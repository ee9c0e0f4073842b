// Routes of the test service's file server side.
//
// GET /VELMOR (and /): the base address the connection check asks.
//   files.base.status N      answer status N (default 200)
//   files.base.redirects N   first N redirects in a row, then the answer
//   files.base.mode          "silent" (no head for files.silent_ms, default
//                            3000), "slow_body" (head at once, then the body
//                            one byte per 200 ms)
// GET /VELMOR/<path>: the file <path> of the served game files folder.
//   files.fault.<path> or files.fault (every file):
//     "404", "500"     that status
//     "cut"            the full length announced, half the body sent, then
//                      the connection closed
//     "long_length"    a Content-Length 100 bytes above the body
//     "short_length"   a Content-Length 1 byte below the body (all sent)
//     "wrong_content"  the same length, other bytes
//     "chunked"        chunked transfer, no Content-Length
//     "drip"           the body in files.drip_bytes pieces (default 16),
//                      files.drip_ms apart (default 20)
//     "silent"         no answer for files.silent_ms
//     "endless"        chunked, a body without end, whatever the file holds
//     "endless_length" a Content-Length of 1 TiB, then the same body
//                      (both stop when the client goes, or after 1 GiB, so
//                      that a download that never stops holds no test for
//                      ever)
//     "held"           the full length announced, the first half of the body
//                      sent, the rest only once files.release.<path> is set
//                      (after 30 s without it, the connection is closed)
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "web_host_parts.h"

namespace velmor::testservice {

namespace {

std::string fault_of(const ServiceContext& ctx, const std::string& rel) {
    if (auto f = ctx.knobs.get("files.fault." + rel)) return *f;
    return ctx.knobs.get_or("files.fault", "");
}

int knob_int(const ServiceContext& ctx, const std::string& key, int fallback) {
    return std::stoi(ctx.knobs.get_or(key, std::to_string(fallback)));
}

void serve_base(const httplib::Request& req, httplib::Response& res, ServiceContext& ctx) {
    int redirects = knob_int(ctx, "files.base.redirects", 0);
    int done = req.has_param("r") ? std::stoi(req.get_param_value("r")) : 0;
    if (done < redirects) {
        res.status = 302;
        res.set_header("Location", "/VELMOR?r=" + std::to_string(done + 1));
        return;
    }
    res.status = knob_int(ctx, "files.base.status", 200);
    const std::string mode = ctx.knobs.get_or("files.base.mode", "");
    if (mode == "silent") {
        pause_for(knob_int(ctx, "files.silent_ms", 3000));
        return;
    }
    if (mode == "slow_body") {
        res.set_content_provider(20, "text/plain", [](std::size_t, std::size_t, httplib::DataSink& sink) {
            pause_for(200);
            return sink.write("x", 1);
        });
        return;
    }
    res.set_content("file server", "text/plain");
}

std::shared_ptr<std::string> read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return nullptr;
    std::stringstream ss;
    ss << in.rdbuf();
    return std::make_shared<std::string>(ss.str());
}

constexpr std::size_t kGiveUpAfter = std::size_t{1} << 30;

void serve_endless(httplib::Response& res, bool announced) {
    auto block = std::make_shared<std::string>(64 * 1024, 'e');
    const char* type = "application/octet-stream";
    if (announced) {
        res.set_content_provider(std::size_t{1} << 40, type,
                                 [block](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return offset < kGiveUpAfter && sink.write(block->data(), block->size());
                                 });
        return;
    }
    auto sent = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider(type, [block, sent](std::size_t, httplib::DataSink& sink) {
        *sent += block->size();
        return *sent <= kGiveUpAfter && sink.write(block->data(), block->size());
    });
}

void serve_file(const std::string& rel, httplib::Response& res, ServiceContext& ctx) {
    const std::string fault = fault_of(ctx, rel);
    if (fault == "404" || fault == "500") {
        res.status = std::stoi(fault);
        res.set_content("fault", "text/plain");
        return;
    }
    if (fault == "silent") {
        pause_for(knob_int(ctx, "files.silent_ms", 3000));
        res.status = 500;
        return;
    }
    if (fault == "endless" || fault == "endless_length") {
        serve_endless(res, fault == "endless_length");
        return;
    }
    auto rel_path = std::filesystem::path(rel).lexically_normal();
    if (ctx.options.game_files.empty() || rel_path.is_absolute() || rel.find("..") != std::string::npos) {
        res.status = 404;
        return;
    }
    auto body = read_file(ctx.options.game_files / rel_path);
    if (!body) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    const char* type = "application/octet-stream";
    if (fault == "wrong_content") {
        for (auto& c : *body) c = static_cast<char>(~c);
        if (body->empty()) *body = "x";
    }
    if (fault == "cut" || fault == "long_length" || fault == "short_length") {
        std::size_t announced = fault == "long_length"    ? body->size() + 100
                                : fault == "short_length" ? (body->empty() ? 0 : body->size() - 1)
                                                          : body->size();
        std::size_t send = fault == "cut" ? body->size() / 2 : body->size();
        res.set_content_provider(announced, type,
                                 [body, send](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset > 0 || send == 0) return false;  // close the connection mid-body
                                     sink.write(body->data(), send);
                                     return send == body->size() && offset == 0 ? true : false;
                                 });
        return;
    }
    if (fault == "held") {
        const std::string release = "files.release." + rel;
        res.set_content_provider(body->size(), type,
                                 [body, release, &ctx](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     const std::size_t half = body->size() / 2;
                                     if (offset < half) return sink.write(body->data(), half);
                                     for (int waited = 0; !ctx.knobs.get(release); waited += 10) {
                                         if (waited >= 30000) return false;
                                         pause_for(10);
                                     }
                                     return sink.write(body->data() + offset, body->size() - offset);
                                 });
        return;
    }
    if (fault == "chunked" || fault == "drip") {
        const int drip_ms = fault == "drip" ? knob_int(ctx, "files.drip_ms", 20) : 0;
        const std::size_t piece = fault == "drip"
                                      ? static_cast<std::size_t>(std::max(1, knob_int(ctx, "files.drip_bytes", 16)))
                                      : 64 * 1024;
        auto sent = std::make_shared<std::size_t>(0);
        res.set_chunked_content_provider(type, [body, sent, drip_ms, piece](std::size_t, httplib::DataSink& sink) {
            if (*sent >= body->size()) {
                sink.done();
                return true;
            }
            if (drip_ms) pause_for(drip_ms);
            std::size_t n = std::min(piece, body->size() - *sent);
            sink.write(body->data() + *sent, n);
            *sent += n;
            return true;
        });
        return;
    }
    res.set_content(*body, type);
}

}  // namespace

void register_file_server(httplib::Server& server, ServiceContext& ctx) {
    auto base = [&ctx](const httplib::Request& req, httplib::Response& res) { serve_base(req, res, ctx); };
    server.Get("/", base);
    server.Get("/VELMOR", base);
    server.Get("/VELMOR/(.+)", [&ctx](const httplib::Request& req, httplib::Response& res) {
        serve_file(req.matches[1].str(), res, ctx);
    });
}

}  // namespace velmor::testservice
