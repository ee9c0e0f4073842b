#pragma once
// Hash-list paths followed below the game folder, the player's links with
// them (a subfolder moved to another disk and linked back), the magic links
// of /proc never.
//
// openat2 does that inside the kernel. Where a kernel has no openat2, and
// wherever a file is to be written, the walk here does it by hand: each name
// is looked up with O_NOFOLLOW in a folder already held open, a link is read
// from the very entry that was looked at and followed from the folder it lies
// in, so what is judged is what is followed, with no second lookup between.
// A link that lies on /proc's file system (its magic links among them) is
// never followed, and no walk ends in a folder of it.
#include <string>
#include <string_view>

#include "core/unique_fd.h"

namespace velmor::gamefiles {

// Where a walk ended, or why it stopped.
struct FolderWalk {
    core::UniqueFd folder;   // an O_PATH descriptor; empty when the walk stopped
    std::string name;        // the entry of `folder` reached: no link when looked at, perhaps missing
    int error = 0;           // when stopped: the errno met, ELOOP for a loop and for a link of /proc
    bool into_proc = false;  // stopped at a link of /proc or in a folder of it
    bool via_link = false;   // a link was followed before the walk ended or stopped
    explicit operator bool() const { return static_cast<bool>(folder); }
};

// Follows `path` below `dirfd` to its last name, links followed at every
// step, the last name's too; a missing last name ends the walk all the same
// (it is the name a new file takes).
FolderWalk walk_in_folder(int dirfd, std::string_view path);

// The walk, then an open of the entry it reached with `flags` and
// O_NOFOLLOW: -1 with errno set on failure.
int open_by_walk(int dirfd, const char* path, int flags);

// openat2 of a hash-list path below `dirfd`, already cleared by
// is_refused_path, with the magic links of /proc refused; the walk where the
// kernel has no openat2. Whatever lies on /proc's file system is refused on
// either road (ELOOP), as the walk refuses it: openat2 follows the links of
// /proc that are not magic (/proc/self among them) into files that never
// end. -1 with errno set on failure.
int open_in_folder(int dirfd, const char* path, int flags);

// Why a walk through `rel_path` stopped, in the words the player reads:
// "{action} {rel_path}: the link {link} leads into /proc" (`link` being the
// part of the path that names the link), "... leads nowhere", "... is a loop
// of links", "... cannot be followed: {e}", or "{action} {rel_path}: its
// folder lies in /proc"; the system's own text where no link was on the way.
std::string walk_failure(std::string_view action, const std::string& rel_path, const std::string& link,
                         const FolderWalk& w);

// Why open_in_folder of `rel_path` below `dirfd` failed with `error`, headed
// "{action} {rel_path}: ": in walk_failure's words where a walk explains it
// (the path ends in the one link it can hold there), the system's text
// otherwise.
std::string open_failure(std::string_view action, int dirfd, const std::string& rel_path, int error);

}  // namespace velmor::gamefiles
