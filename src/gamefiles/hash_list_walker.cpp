/*
 * Walks a folder tree depth-first as a pull iterator, where each next() call yields one item. The
 * first call reports the root, resolved through a link, and opens it when it is a folder. Later
 * calls read the top directory_iterator on stack_, step it, and push a new iterator when the entry
 * just read is a real folder, so a folder's children follow it at once. Failures to open or to
 * continue a listing become error items queued in pending_, which next() drains before anything
 * else.
 */
#include "gamefiles/hash_list_walker.h"

#include <system_error>
#include <utility>

namespace velmor::gamefiles {
namespace {

namespace fs = std::filesystem;

// The type is unknown because no status could be read for the entry.
WalkItem error_item(const fs::path& path, const std::string& relative, const std::error_code& ec) {
    return WalkItem{path, relative, "Cannot read " + path.string() + ": " + ec.message(), fs::file_type::unknown};
}

}  // namespace

FolderWalker::FolderWalker(fs::path root) : root_(std::move(root)) {}

void FolderWalker::enter(const fs::path& path, const std::string& relative) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
        pending_.push_back(error_item(path, relative, ec));
        return;
    }
    stack_.push_back(Open{std::move(it), relative});
}

std::optional<WalkItem> FolderWalker::next() {
    if (!pending_.empty()) {
        WalkItem item = std::move(pending_.front());
        pending_.pop_front();
        return item;
    }
    if (!root_done_) {
        root_done_ = true;
        std::error_code ec;
        // The folder itself is followed when it is a link: a player's game
        // folder may well be one.
        const auto status = fs::status(root_, ec);
        if (ec) return error_item(root_, "", ec);
        if (fs::is_directory(status)) enter(root_, "");
        return WalkItem{root_, "", "", status.type()};
    }
    while (!stack_.empty()) {
        Open& top = stack_.back();
        // A default-constructed directory_iterator is the end iterator: this folder is exhausted,
        // so the walk goes back to its parent.
        if (top.it == fs::directory_iterator()) {
            stack_.pop_back();
            continue;
        }
        const fs::directory_entry entry = *top.it;
        const std::string name = entry.path().filename().string();
        std::error_code type_ec;
        WalkItem item{entry.path(), top.relative.empty() ? name : top.relative + "/" + name, "",
                      entry.symlink_status(type_ec).type()};

        std::error_code ec;
        top.it.increment(ec);
        if (ec) {
            // The listing broke off: report it once and leave that folder.
            pending_.push_back(error_item(entry.path().parent_path(), top.relative, ec));
            stack_.pop_back();
        }
        // Links are listed, never entered.
        if (item.type == fs::file_type::directory) enter(item.path, item.relative);
        return item;
    }
    return std::nullopt;
}

}  // namespace velmor::gamefiles
