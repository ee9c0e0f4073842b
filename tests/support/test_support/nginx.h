#pragma once
// An nginx of its own on a free loopback port, for tests that want a real web
// server beside the test service: it serves a folder, or passes every request
// on to an upstream (one side of the test service), over plain HTTP or over
// TLS with HTTP/1.1 or HTTP/2. It runs in the foreground as one process (no
// daemon, no master), with its configuration, logs and temporary folders in a
// folder of its own, so the one process started is the one ended.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/temp_dir.h"
#include "test_support/test_ca.h"

extern char** environ;

namespace test_support {

struct NginxSite {
    std::filesystem::path root;  // the folder served, or
    std::string upstream;        // where every request goes ("http://127.0.0.1:PORT")
    std::optional<CertFiles> tls;
    bool http2 = false;  // over TLS only
    // More of the server block, e.g. "location = /away { return 302 URL; }".
    std::string extra;

    static NginxSite folder(std::filesystem::path root) {
        NginxSite s;
        s.root = std::move(root);
        return s;
    }
    // In front of `upstream` over TLS with `cert`.
    static NginxSite tls_front(std::string upstream, const CertFiles& cert, bool http2 = false) {
        NginxSite s;
        s.upstream = std::move(upstream);
        s.tls = cert;
        s.http2 = http2;
        return s;
    }
};

class Nginx {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";

    explicit Nginx(const std::filesystem::path& root) : Nginx(NginxSite::folder(root)) {}
    explicit Nginx(const NginxSite& site) {
        // A port found free may be taken before nginx binds it: then another.
        for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) start(site);
    }
    ~Nginx() {
        if (pid_ >= 0) stop(pid_);
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool ok() const { return pid_ >= 0; }
    // Why it did not start: its error log, or what kept it from running.
    const std::string& error() const { return error_; }
    // "http://127.0.0.1:PORT" or "https://...", the site at its root.
    std::string url() const { return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_); }

    // One line per request nginx answered: "PROTOCOL STATUS METHOD URI". A
    // line is written once the answer is out, so a caller that expects some
    // waits for them (a few seconds at most); none are awaited by default.
    std::vector<std::string> requests(std::size_t at_least = 0) const {
        std::vector<std::string> lines;
        for (int i = 0; i < 500; ++i) {
            lines.clear();
            std::istringstream in(read_file(dir_.path() / "access.log"));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            if (lines.size() >= at_least) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return lines;
    }

private:
    // Without a master, nginx notices a signal only when its wait for events
    // ends: one that comes while it is still starting is seen at the next
    // event, which may never come. So it is asked again until it has ended.
    static void stop(pid_t pid) {
        for (int round = 0;; ++round) {
            ::kill(pid, round < 400 ? SIGTERM : SIGKILL);
            for (int i = 0; i < 5; ++i) {
                if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    }

    static int free_port() {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = -1;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    bool answers() const {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port_));
        const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return up;
    }

    static std::string server_block(const NginxSite& site, int port) {
        std::string listen = "127.0.0.1:" + std::to_string(port);
        std::string conf;
        if (site.tls) {
            listen += site.http2 ? " ssl http2" : " ssl";
            conf += "        ssl_certificate " + site.tls->cert.string() + ";\n        ssl_certificate_key " +
                    site.tls->key.string() + ";\n";
        }
        conf = "    server {\n        listen " + listen + ";\n" + conf;
        if (site.upstream.empty()) {
            conf += "        root " + site.root.string() + ";\n";
        } else {
            // Answers pass as they come (a slow body stays slow) and
            // unchanged: a Location stays the upstream's own.
            conf += "        location / {\n            proxy_pass " + site.upstream +
                    ";\n            proxy_http_version 1.1;\n            proxy_buffering off;\n"
                    "            proxy_request_buffering off;\n            proxy_redirect off;\n"
                    "            proxy_set_header Host $http_host;\n        }\n";
        }
        return conf + site.extra + "    }\n";
    }

    void start(const NginxSite& site) {
        port_ = free_port();
        tls_ = site.tls.has_value();
        const std::string d = dir_.path().string();
        std::string conf;
        if (::geteuid() == 0) conf += "user root;\n";
        conf += "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
                "/error.log warn;\nevents { worker_connections 64; }\nhttp {\n"
                "    log_format requests '$server_protocol $status $request_method $request_uri';\n"
                "    access_log " +
                d + "/access.log requests;\n    default_type application/octet-stream;\n";
        for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += std::string("    ") + kind + "_temp_path " + d + "/" + kind + ";\n";
        conf += server_block(site, port_) + "}\n";
        write_file(dir_.path() / "nginx.conf", conf);
        const std::string conf_path = d + "/nginx.conf", log_path = d + "/error.log";
        const char* argv[] = {kProgram, "-p", d.c_str(), "-c", conf_path.c_str(), "-e", log_path.c_str(), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, kProgram, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            error_ = "cannot start ";
            error_ += kProgram;
            return;
        }
        // Until it answers, or has ended.
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                error_ = read_file(log_path);
                return;
            }
            if (answers()) {
                pid_ = pid;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        stop(pid);
        error_ = "nginx did not answer: " + read_file(log_path);
    }

    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = -1;
    bool tls_ = false;
    std::string error_;
};

}  // namespace test_support
