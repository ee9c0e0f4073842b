#include "service_sides.h"

#include <sys/socket.h>

#include <chrono>

namespace velmor::testservice {

void RequestLog::add(LoggedRequest r) {
    std::lock_guard lk(mu_);
    requests_.push_back(std::move(r));
}
std::vector<LoggedRequest> RequestLog::all() const {
    std::lock_guard lk(mu_);
    return requests_;
}
void RequestLog::clear() {
    std::lock_guard lk(mu_);
    requests_.clear();
}

void Knobs::set(const std::string& key, std::string value) {
    std::lock_guard lk(mu_);
    values_[key] = std::move(value);
}
void Knobs::unset(const std::string& key) {
    std::lock_guard lk(mu_);
    values_.erase(key);
}
std::optional<std::string> Knobs::get(const std::string& key) const {
    std::lock_guard lk(mu_);
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}
std::string Knobs::get_or(const std::string& key, const std::string& fallback) const {
    auto v = get(key);
    return v ? *v : fallback;
}
void Knobs::clear() {
    std::lock_guard lk(mu_);
    values_.clear();
}

TestService::TestService(ServiceOptions options) : ctx_(std::make_unique<ServiceContext>()) {
    ctx_->options = std::move(options);
}

TestService::~TestService() { stop(); }

core::Status TestService::start() {
    struct Side {
        const char* name;
        int port;
        void (*registrar)(httplib::Server&, ServiceContext&);
        std::string* url;
    };
    const auto& o = ctx_->options;
    Side sides[] = {{"account", o.account_port, register_account_site, &ctx_->account_url},
                    {"web", o.web_port, register_web_host, &ctx_->web_url},
                    {"files", o.file_port, register_file_server, &ctx_->file_url}};
    for (auto& side : sides) {
        auto server = std::make_unique<httplib::Server>();
        std::string name = side.name;
        ServiceContext* ctx = ctx_.get();
        // Recorded before the answer is written, so a client that has its
        // answer finds the request in the log.
        server->set_post_routing_handler([ctx, name](const httplib::Request& req, const httplib::Response&) {
            std::string path = req.path;
            if (!req.params.empty()) {
                std::string q;
                for (const auto& [k, v] : req.params) q += (q.empty() ? "" : "&") + k + "=" + v;
                path += "?" + q;
            }
            ctx->log.add(
                {name, req.method, path, Headers(req.headers.begin(), req.headers.end()), req.body, req.remote_port});
        });
        side.registrar(*server, *ctx_);
        // The library's default also sets SO_REUSEPORT, which lets a second
        // copy of the service bind the same port and take half of its
        // connections: a port that is taken must fail the start instead.
        server->set_socket_options([](socket_t sock) {
            const int yes = 1;
            ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        int port = side.port;
        std::string failure;
        if (port == 0) {
            port = server->bind_to_any_port(o.host);
            if (port < 0) failure = std::string("cannot bind the ") + side.name + " side";
        } else if (!server->bind_to_port(o.host, port)) {
            failure = std::string("cannot bind the ") + side.name + " side to port " + std::to_string(port);
        }
        if (!failure.empty()) {
            // The sides already bound must be listening before stop() can end
            // them: a server stopped before it runs listens for ever.
            wait_until_running();
            stop();
            return core::err(failure);
        }
        *side.url = "http://" + o.host + ":" + std::to_string(port);
        auto* raw = server.get();
        threads_.emplace_back([raw] { raw->listen_after_bind(); });
        servers_.push_back(std::move(server));
    }
    wait_until_running();
    return {};
}

void TestService::wait_until_running() {
    for (auto& s : servers_)
        while (!s->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TestService::stop() {
    for (auto& s : servers_) s->stop();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    servers_.clear();
}

}  // namespace velmor::testservice
