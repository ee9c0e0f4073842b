// The test service as a program, for real-window tests and the demo:
//   velmor-test-service [--account-port N] [--web-port N] [--file-port N]
//                       [--files DIR] [--set KEY=VALUE]...
// Defaults are the fixed ports of the default endpoint document.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "service.h"

int main(int argc, char** argv) {
    velmor::testservice::ServiceOptions o;
    // These fixed ports hold unless an option overrides them; a port of 0 makes start() bind a
    // free one.
    o.account_port = 47801;
    o.web_port = 47802;
    o.file_port = 47803;
    // Knobs are collected here and set only after the service exists, because the knob store lives
    // in the service's context.
    std::vector<std::pair<std::string, std::string>> knobs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the following argument by advancing i, so the loop skips it; with no argument
        // left it exits with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "missing value after %s\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--account-port") o.account_port = std::stoi(next());
        else if (a == "--web-port") o.web_port = std::stoi(next());
        else if (a == "--file-port") o.file_port = std::stoi(next());
        else if (a == "--files") o.game_files = next();
        else if (a == "--set") {
            std::string kv = next();
            auto eq = kv.find('=');
            // Splits at the first '=': "--set a=b=c" gives key "a" and value "b=c", while "--set
            // flag" gives key "flag" and an empty value.
            knobs.emplace_back(kv.substr(0, eq), eq == std::string::npos ? "" : kv.substr(eq + 1));
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    velmor::testservice::TestService service(o);
    for (auto& [k, v] : knobs) service.knobs().set(k, v);
    if (auto st = service.start(); !st) {
        std::fprintf(stderr, "test service: %s\n", st.error().c_str());
        return 1;
    }
    std::printf("test service: account %s, web %s, files %s\n", service.account_url().c_str(),
                service.web_url().c_str(), service.file_url().c_str());
    // Flushed at once so a reader on a pipe sees the bound addresses before the program blocks.
    std::fflush(stdout);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // With both signals blocked, sigwait takes them instead of their default ending of the
    // process, so stop() runs before exit.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    int sig = 0;
    sigwait(&set, &sig);
    service.stop();
    return 0;
}
