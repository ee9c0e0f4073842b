// A port that is taken must end the test service at once with its text and
// a failing status, so a test that needs it fails there and then instead of
// waiting on a service that never answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "service.h"

extern char** environ;

namespace {

// A listening socket on a free port of 127.0.0.1, held for the test.
struct TakenPort {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
    TakenPort() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 1), 0);
        EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
        port = ntohs(a.sin_port);
    }
    ~TakenPort() { ::close(fd); }
};

struct Outcome {
    bool exited = false;  // within the deadline
    int status = 0;
    std::string err;
};

Outcome run_service(std::vector<std::string> args) {
    args.insert(args.begin(), TEST_SERVICE);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int err[2];
    if (::pipe(err) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, TEST_SERVICE, &fa, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(err[1]);
    Outcome out;
    if (!spawned) {
        ::close(err[0]);
        return out;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    char buf[512];
    for (;;) {
        pollfd p{err[0], POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            ssize_t n = ::read(err[0], buf, sizeof buf);
            if (n > 0) out.err.append(buf, static_cast<std::size_t>(n));
        }
        if (::waitpid(pid, &out.status, WNOHANG) == pid) {
            out.exited = true;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
    }
    // What it wrote just before it ended is still in the pipe.
    for (ssize_t n; out.exited && (n = ::read(err[0], buf, sizeof buf)) > 0;)
        out.err.append(buf, static_cast<std::size_t>(n));
    ::close(err[0]);
    return out;
}

TEST(TestServiceProgram, ExitsWithFailureWhenAPortIsTaken) {
    TakenPort taken;
    const std::string port = std::to_string(taken.port);
    const struct {
        const char* side;
        std::vector<std::string> args;
    } cases[] = {
        {"account", {"--account-port", port, "--web-port", "0", "--file-port", "0"}},
        {"web", {"--account-port", "0", "--web-port", port, "--file-port", "0"}},
        {"files", {"--account-port", "0", "--web-port", "0", "--file-port", port}},
    };
    // The sides bound before the taken one had just begun to listen, and
    // stopping them then used to hang in some runs: try each case often.
    for (const auto& c : cases) {
        for (int run = 0; run < 15; ++run) {
            SCOPED_TRACE(std::string(c.side) + ", run " + std::to_string(run));
            Outcome out = run_service(c.args);
            ASSERT_TRUE(out.exited) << "still running after \"" << out.err << "\"";
            EXPECT_TRUE(WIFEXITED(out.status) && WEXITSTATUS(out.status) != 0) << out.status;
            EXPECT_EQ(out.err, "test service: cannot bind the " + std::string(c.side) + " side to port " + port + "\n");
        }
    }
}

TEST(TestServiceLibrary, AFailedStartLeavesNothingRunning) {
    TakenPort taken;
    for (int run = 0; run < 15; ++run) {
        velmor::testservice::ServiceOptions o;
        o.account_port = 0;
        o.web_port = 0;
        o.file_port = taken.port;
        velmor::testservice::TestService service(o);
        auto started = service.start();
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), "cannot bind the files side to port " + std::to_string(taken.port));
    }  // each destructor must return: nothing is left listening
}

// A second copy of the service must not share the ports of one already
// running: the kernel would hand each new connection to either of them, so a
// test could pass or fail against the wrong one.
TEST(TestServiceLibrary, RefusesThePortsOfARunningCopy) {
    velmor::testservice::TestService first(velmor::testservice::ServiceOptions{});
    ASSERT_TRUE(first.start().ok());
    const auto port_of = [](const std::string& url) { return std::stoi(url.substr(url.rfind(':') + 1)); };
    using Options = velmor::testservice::ServiceOptions;
    const struct {
        const char* side;
        int Options::*field;
        int port;
    } cases[] = {{"account", &Options::account_port, port_of(first.account_url())},
                 {"web", &Options::web_port, port_of(first.web_url())},
                 {"files", &Options::file_port, port_of(first.file_url())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        Options o;
        o.*c.field = c.port;
        velmor::testservice::TestService second(o);
        auto started = second.start();
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(),
                  "cannot bind the " + std::string(c.side) + " side to port " + std::to_string(c.port));
    }
}

}  // namespace
