#include "hashlist/hash_list_exclusions.h"

#include "gamefiles/temporary_name.h"

namespace velmor::hashlist {

ExclusionSet hash_exclusions() {
    return {
        "$Patch",
        "Binaries/cookies.dat",
        "Q7Game/GuildFlagUpload",
        "Q7Game/GuildLogoUpload",
        "Q7Game/ImageCache",
        "Q7Game/Logs",
        "Q7Game/Screenshots",
        "Q7Game/Config/Q7Engine.ini",
        "Q7Game/Config/Q7Game.ini",
        "Q7Game/Config/Q7Input.ini",
        "Q7Game/Config/Q7Lightmass.ini",
        "Q7Game/Config/Q7Option.ini",
        "Q7Game/Config/Q7SystemSettings.ini",
        "Q7Game/Config/Q7TBASettings.ini",
        "Q7Game/Config/Q7UI.ini",
        // Files of the folder's root, which the root rule already leaves out;
        // on their own they match only longer paths beginning with them.
        "Launcher.exe",
        "local.db",
        "version.ini",
        "unins000.dat",
        "unins000.exe",
    };
}

bool is_excluded_path(std::string_view relative, const ExclusionSet& exclusions) {
    if (relative.empty()) return true;
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string_view::npos) return true;
    // A listed leftover would be swept by every player's download and
    // fetched again, run after run.
    if (gamefiles::names_temporary_file(relative)) return true;
    for (const auto& prefix : exclusions)
        if (relative.starts_with(prefix)) return true;
    return false;
}

}  // namespace velmor::hashlist
