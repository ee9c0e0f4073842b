#pragma once
// An nginx of its own that serves a folder on a free loopback port, for tests
// that want a real web server beside the test service. It runs in the
// foreground as one process (no daemon, no master), with its configuration,
// log and temporary folders in a folder of its own, so the one process
// started is the one ended.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support/temp_dir.h"

extern char** environ;

namespace test_support {

class Nginx {
public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";

    explicit Nginx(const std::filesystem::path& root) {
        // A port found free may be taken before nginx binds it: then another.
        for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) start(root);
    }
    ~Nginx() {
        if (pid_ < 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool ok() const { return pid_ >= 0; }
    // Why it did not start: its error log, or what kept it from running.
    const std::string& error() const { return error_; }
    // "http://127.0.0.1:PORT", the served folder at its root.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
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

    void start(const std::filesystem::path& root) {
        port_ = free_port();
        const std::string d = dir_.path().string();
        std::string conf;
        if (::geteuid() == 0) conf += "user root;\n";
        conf += "daemon off;\nmaster_process off;\npid " + d + "/nginx.pid;\nerror_log " + d +
                "/error.log warn;\nevents { worker_connections 64; }\nhttp {\n    access_log off;\n"
                "    default_type application/octet-stream;\n";
        for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf += std::string("    ") + kind + "_temp_path " + d + "/" + kind + ";\n";
        conf += "    server {\n        listen 127.0.0.1:" + std::to_string(port_) + ";\n        root " + root.string() +
                ";\n    }\n}\n";
        write_file(dir_.path() / "nginx.conf", conf);
        const std::string conf_path = d + "/nginx.conf", log_path = d + "/error.log";
        const char* argv[] = {kProgram, "-p", d.c_str(), "-c", conf_path.c_str(), "-e", log_path.c_str(), nullptr};
        pid_t pid = -1;
        if (::posix_spawn(&pid, kProgram, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            error_ = std::string("cannot start ") + kProgram;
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
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        error_ = "nginx did not answer: " + read_file(log_path);
    }

    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = -1;
    std::string error_;
};

}  // namespace test_support
