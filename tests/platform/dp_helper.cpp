// Test helper: seals or opens one text with the current user's data
// protection, as a separate process would after a restart.
//   dp_helper seal TEXT OUT
//   dp_helper seal-when GO_FILE TEXT OUT   (waits for GO_FILE first)
//   dp_helper open BLOB_FILE OUT
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/data_protection.h"

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    platform::DataProtector dp(platform::current_user_scope());
    core::Result<std::string> result = core::err("usage");
    if (mode == "seal" && argc == 4) {
        result = dp.protect(argv[2]);
    } else if (mode == "seal-when" && argc == 5) {
        for (int i = 0; i < 10000 && !std::filesystem::exists(argv[2]); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = dp.protect(argv[3]);
    } else if (mode == "open" && argc == 4) {
        std::ifstream in(argv[2]);
        result = dp.unprotect(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    if (!result) return 1;
    std::ofstream(argv[argc - 1]) << *result;
    return 0;
}
