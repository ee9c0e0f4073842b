#include <gtest/gtest.h>

#include <chrono>

#include "hashlist/hash_list_elapsed.h"
#include "hashlist/hash_list_exclusions.h"

namespace {

using namespace std::chrono_literals;
using velmor::hashlist::format_elapsed;
using velmor::hashlist::hash_exclusions;
using velmor::hashlist::is_excluded_path;

TEST(HashListExclusions, PrefixTable) {
    const auto set = hash_exclusions();
    EXPECT_EQ(set.size(), 20u);
    struct Case {
        const char* path;
        bool excluded;
    } cases[] = {
        {"", true},                // the game folder itself
        {"hash-file.json", true},  // directly in the folder
        {"Launcher.exe", true},
        {"readme.txt", true},
        {"Binaries/version.ini", false},  // same name one folder down
        {"Binaries/cookies.dat", true},
        {"Binaries/cookies.dat.old", true},  // a prefix, not a whole name
        {"Binaries/Cookies.dat", false},     // letter case counts
        {"Q7Game/Logs/a.txt", true},
        {"Q7Game/LogsArchive/a.txt", true},  // not bounded by a separator
        {"q7game/logs/a.txt", false},
        {"Q7GAME/Logs/a.txt", false},
        {"$Patch/x.bin", true},
        {"$PatchData/x.bin", true},
        {"Q7Game/Config/Q7UI.ini", true},
        {"Q7Game/Config/Q7UI.ini.bak", true},
        {"Q7Game/Config/Q7Other.ini", false},
        {"Q7Game/CookedPC/a.upk", false},
        {"version.ini/inner.txt", true},  // root names match longer paths
        {"local.dbx/a", true},
        {"Binaries/ZOLM.exe", false},
        {"Data/.big.bin.k3j9x0qa.velmor-part", true},  // a download's temporary file
        {"Data/.big.bin.velmor-part", false},          // no random part: a file of its own
        {"Data/.big.bin.K3J9X0QA.velmor-part", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_excluded_path(c.path, set), c.excluded) << c.path;
}

TEST(HashListElapsed, LargestUnitWithoutTrailingZeros) {
    struct Case {
        std::chrono::nanoseconds d;
        const char* text;
    } cases[] = {
        {2500ms, "2.5s"},           {740ms, "740ms"},         {3s, "3s"},       {1s + 1us, "1.000001s"},
        {1s + 1ns, "1.000000001s"}, {1500us, "1.5ms"},        {999ns, "999ns"}, {0ns, "0ns"},
        {1us, "1\u00b5s"},          {1001ns, "1.001\u00b5s"}, {61s, "61s"},     {1ms + 20ns, "1.00002ms"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_elapsed(c.d), c.text) << c.d.count();
}

}  // namespace
