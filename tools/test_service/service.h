#pragma once
// The project's own test service: plays the account site, the web host and
// the file server on 127.0.0.1, each on its own port (0 = a free one), with
// scripted faults that tests switch on through knobs.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/result.h"

// The HTTP server stays out of this header: tests include it by the dozen,
// and each would parse the server's whole implementation for nothing.
namespace httplib {
class Server;
}

namespace velmor::testservice {

// Header names compare without regard to case, as on the wire.
struct HeaderNameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](unsigned char x, unsigned char y) {
                                                return std::tolower(x) < std::tolower(y);
                                            });
    }
};
using Headers = std::multimap<std::string, std::string, HeaderNameLess>;

struct LoggedRequest {
    std::string side;  // "account", "web", "files"
    std::string method;
    std::string path;  // with the query
    Headers headers;
    std::string body;
    // The client's port, which tells the connections that carried them apart.
    int remote_port = -1;
};

// Requests in the order they arrived, for tests to inspect.
class RequestLog {
public:
    void add(LoggedRequest r);
    std::vector<LoggedRequest> all() const;
    void clear();

private:
    mutable std::mutex mu_;
    std::vector<LoggedRequest> requests_;
};

// Named switches for scripted behaviour ("login.status" = "500", ...).
// Each side documents its own knobs beside its routes.
class Knobs {
public:
    void set(const std::string& key, std::string value);
    void unset(const std::string& key);
    std::optional<std::string> get(const std::string& key) const;
    std::string get_or(const std::string& key, const std::string& fallback) const;
    void clear();

private:
    mutable std::mutex mu_;
    std::map<std::string, std::string> values_;
};

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int account_port = 0;
    int web_port = 0;
    int file_port = 0;
    std::filesystem::path game_files;  // served by the file server (may be empty)
};

struct ServiceContext {
    ServiceOptions options;
    RequestLog log;
    Knobs knobs;
    // Base addresses once bound, e.g. "http://127.0.0.1:47801".
    std::string account_url, web_url, file_url;
};

class TestService {
public:
    explicit TestService(ServiceOptions options = {});
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    // Binds the three ports and serves each on its own thread; when a port is
    // taken, fails with "cannot bind ..." and leaves nothing running.
    core::Status start();
    void stop();

    ServiceContext& context() { return *ctx_; }
    Knobs& knobs() { return ctx_->knobs; }
    RequestLog& log() { return ctx_->log; }
    const std::string& account_url() const { return ctx_->account_url; }
    const std::string& web_url() const { return ctx_->web_url; }
    const std::string& file_url() const { return ctx_->file_url; }

private:
    void wait_until_running();

    std::unique_ptr<ServiceContext> ctx_;
    std::vector<std::unique_ptr<httplib::Server>> servers_;
    std::vector<std::thread> threads_;
};

}  // namespace velmor::testservice
