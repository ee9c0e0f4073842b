// The test service killed while the hash list arrives and while a file
// arrives: each run ends with a clear error, what was on disk stays whole,
// and the next check against a live service asks for exactly what is missing.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "downloads/file_download.h"
#include "gamefiles/folder_check.h"
#include "service_process.h"
#include "test_support/gamefiles_fixture.h"

// The kernel's own tcp_info, which counts the bytes a connection received
// (the C library's copy stops short of that); in a namespace of its own, as
// the C library's <netinet/tcp.h> declares the same names.
#include <asm/byteorder.h>
#include <linux/socket.h>
#include <linux/types.h>
namespace kernel {
#include <linux/tcp.h>
}

namespace velmor::faults {
namespace {

using gamefiles::testing::read_all;
using gamefiles::testing::RecordingTarget;
using gamefiles::testing::TempDir;
using namespace std::chrono_literals;

// Waits (bounded) until `ready` holds.
template <class F>
bool eventually(F ready) {
    for (int i = 0; i < 400; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(25ms);
    }
    return false;
}

int port_of(const std::string& url) {
    const auto colon = url.find(':', url.find("//"));
    return std::stoi(url.substr(colon + 1));
}

// The bytes that this process's sockets connected to `port` on loopback have
// received so far: the check's own connection, seen through its descriptor.
std::uint64_t bytes_received_from(int port) {
    std::uint64_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::stoi(entry.path().filename().string());
        sockaddr_in peer{};
        socklen_t peer_size = sizeof peer;
        kernel::tcp_info info{};
        socklen_t info_size = sizeof info;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0 && peer.sin_family == AF_INET &&
            ntohs(peer.sin_port) == port && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &info_size) == 0)
            total += info.tcpi_bytes_received;
    }
    return total;
}

class ServiceStopped : public ::testing::Test {
protected:
    void SetUp() override {
        server.write("a_old.dat", "new content of a");
        server.write("b_keep.dat", "kept as it is");
        server.write("c_big.bin", std::string(200000, 'c'));
        player.write("a_old.dat", "old content");
        player.write("b_keep.dat", "kept as it is");
    }
    gamefiles::CheckOptions check_options(const ServiceProcess& s) {
        gamefiles::CheckOptions o;
        o.hash_file_url = s.hash_list_url();
        o.game_folder = [this]() -> core::Result<std::filesystem::path> { return player.path(); };
        o.cache_file = root.path() / "file_cache.json";
        return o;
    }
    core::Result<std::vector<gamefiles::FileInfo>> check(const ServiceProcess& s) {
        RecordingTarget events;
        return gamefiles::get_files_to_update(check_options(s), events);
    }
    core::Result<std::vector<std::uint64_t>> download(const ServiceProcess& s,
                                                      const std::vector<gamefiles::FileInfo>& files) {
        downloads::DownloadOptions o;
        o.game_folder = [this]() -> core::Result<std::filesystem::path> { return player.path(); };
        RecordingTarget events;
        return downloads::download_all_files(events, files, s.hash_list_url(), o, running);
    }
    std::vector<std::string> paths(const std::vector<gamefiles::FileInfo>& files) {
        std::vector<std::string> out;
        for (const auto& f : files) out.push_back(f.path);
        return out;
    }
    bool has_part_files() { return !gamefiles::testing::temporary_files(player.path()).empty(); }

    TempDir root, server, player;
    std::atomic<bool> running{false};
};

TEST_F(ServiceStopped, MidCheckAndMidDownloadLoseNothing) {
    {
        // The hash list trickles in 64-byte pieces; the service dies under it.
        ServiceProcess s(server.path(), {{"web.hash_list.mode", "slow"}});
        core::Result<std::vector<gamefiles::FileInfo>> r = core::err("not finished");
        std::thread pending([&] { r = check(s); });
        // Killed once the head is in: the pieces that follow it take longer
        // than the look and the kill between them.
        EXPECT_TRUE(eventually([&] { return bytes_received_from(port_of(s.hash_list_url())) > 0; }));
        s.kill();
        pending.join();
        ASSERT_FALSE(r.ok());
        EXPECT_TRUE(r.error().starts_with("transfer closed with ") && r.error().ends_with(" bytes remaining to read"))
            << "not cut in the body: " << r.error();
        EXPECT_EQ(read_all(player.path() / "a_old.dat"), "old content");
        EXPECT_FALSE(std::filesystem::exists(player.path() / "c_big.bin"));
    }
    {
        // The large file drips; the service dies while it is half written.
        ServiceProcess s(server.path(), {{"files.fault.c_big.bin", "drip"}, {"files.drip_ms", "5"}});
        auto files = check(s);
        ASSERT_TRUE(files.ok()) << files.error();
        ASSERT_EQ(paths(*files), (std::vector<std::string>{"a_old.dat", "c_big.bin"}));
        core::Result<std::vector<std::uint64_t>> r = core::err("not finished");
        std::thread pending([&] { r = download(s, *files); });
        EXPECT_TRUE(eventually([&] {
            auto parts = gamefiles::testing::temporary_files(player.path());
            std::error_code ec;
            return parts.size() == 1 && std::filesystem::file_size(parts[0], ec) > 0 && !ec;
        }));
        s.kill();
        pending.join();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "transfer closed with outstanding read data remaining");
        EXPECT_EQ(read_all(player.path() / "a_old.dat"), "new content of a");
        EXPECT_FALSE(std::filesystem::exists(player.path() / "c_big.bin"));
        EXPECT_FALSE(has_part_files());
        EXPECT_FALSE(running.load());
    }
    ServiceProcess s(server.path());
    auto files = check(s);
    ASSERT_TRUE(files.ok()) << files.error();
    EXPECT_EQ(paths(*files), std::vector<std::string>{"c_big.bin"});
    ASSERT_TRUE(download(s, *files).ok());
    EXPECT_EQ(read_all(player.path() / "c_big.bin"), std::string(200000, 'c'));
    EXPECT_EQ(read_all(player.path() / "b_keep.dat"), "kept as it is");
}

}  // namespace
}  // namespace velmor::faults
