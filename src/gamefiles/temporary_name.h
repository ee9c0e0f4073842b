#pragma once
// The names of the download's temporary files: "." + the target's name + "."
// + eight random letters or digits + ".velmor-part". No game file is ever
// named so: the download sweeps such names away, the hash-list generation
// never lists them, and a hash list that does has the entry refused.
#include <string>
#include <string_view>

namespace velmor::gamefiles {

// A fresh temporary name for a file named `target`, cut where needed so that
// it stays within the system's limit on a name.
std::string temporary_name(std::string_view target);

// True for a name of the pattern, whatever target it was made for.
bool is_temporary_name(std::string_view name);

// True for a hash-list path whose last name is of the pattern: a download
// into its folder would sweep such a file away, so none is ever listed.
bool names_temporary_file(std::string_view path);

}  // namespace velmor::gamefiles
