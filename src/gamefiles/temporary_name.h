#pragma once
// The names of the download's temporary files: "." + the target's name + "."
// + eight random letters or digits + ".velmor-part". No game file is ever
// named so: the download sweeps such names away and the hash-list
// generation never lists them.
#include <string>
#include <string_view>

namespace velmor::gamefiles {

// A fresh temporary name for a file named `target`, cut where needed so that
// it stays within the system's limit on a name.
std::string temporary_name(std::string_view target);

// True for a name of the pattern, whatever target it was made for.
bool is_temporary_name(std::string_view name);

}  // namespace velmor::gamefiles
