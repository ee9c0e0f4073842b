/*
 * Reads the launcher's flags: --automation, plus --automation-folder= and --automation-record=,
 * whose values follow the '=' sign. Unknown arguments are ignored, a later value flag overrides an
 * earlier one, and both values are cleared unless --automation was given.
 */
#include <string_view>

#include "shell/shell.h"

namespace velmor::shell {

ShellOptions parse_shell_options(int argc, char** argv) {
    ShellOptions o;
    constexpr std::string_view kFolder = "--automation-folder=";
    constexpr std::string_view kRecord = "--automation-record=";
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--automation") o.automation = true;
        else if (a.starts_with(kFolder)) o.automation_folder = a.substr(kFolder.size());
        else if (a.starts_with(kRecord)) o.automation_record = a.substr(kRecord.size());
    }
    // The seams exist only for a launcher started for automation.
    if (!o.automation) {
        o.automation_folder.clear();
        o.automation_record.clear();
    }
    return o;
}

}  // namespace velmor::shell
