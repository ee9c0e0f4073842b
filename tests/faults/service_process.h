#pragma once
// The test service as a separate process on free ports, so a test can stop
// it the hard way (SIGKILL) while the launcher's code is talking to it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace velmor::faults {

class ServiceProcess {
public:
    ServiceProcess(const std::filesystem::path& files, const std::map<std::string, std::string>& knobs = {}) {
        std::vector<std::string> args = {TEST_SERVICE, "--account-port", "0", "--web-port", "0", "--file-port", "0",
                                         "--files",    files.string()};
        for (const auto& [k, v] : knobs) {
            args.push_back("--set");
            args.push_back(k + "=" + v);
        }
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        if (posix_spawn(&pid_, TEST_SERVICE, &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(out[1]);
        // "test service: account URL, web URL, files URL"
        std::FILE* in = ::fdopen(out[0], "r");
        char line[512] = {};
        if (!in || !std::fgets(line, sizeof line, in)) ADD_FAILURE() << "the test service did not start";
        if (in) std::fclose(in);
        char account[128] = {}, web[128] = {}, file[128] = {};
        if (std::sscanf(line, "test service: account %127[^,], web %127[^,], files %127s", account, web, file) == 3) {
            web_url_ = web;
            file_url_ = file;
        }
    }
    ~ServiceProcess() { kill(); }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // Ends the process at once: open connections drop mid-answer.
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string hash_list_url() const { return web_url_ + "/gameserver/hash-file.json"; }

private:
    pid_t pid_ = -1;
    std::string web_url_, file_url_;
};

}  // namespace velmor::faults
