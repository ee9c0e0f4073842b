#pragma once
// What a generated hash list leaves out: every file lying directly in the
// game folder, the download's temporary files, and every path that begins
// with one of a fixed set of prefixes (the player's own settings, logs,
// uploads and the installer's files). Prefixes are compared byte for byte,
// letter case counting, and are not bounded by a path separator
// ("Q7Game/Logs" also leaves out "Q7Game/LogsArchive/a.txt").
#include <string>
#include <string_view>
#include <vector>

namespace velmor::hashlist {

using ExclusionSet = std::vector<std::string>;

// The fixed prefixes, built afresh for each run.
ExclusionSet hash_exclusions();

// `relative` is the path below the game folder with "/" between names; the
// empty text is the game folder itself.
bool is_excluded_path(std::string_view relative, const ExclusionSet& exclusions);

}  // namespace velmor::hashlist
