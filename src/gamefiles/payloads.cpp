/*
 * Turns each game-file event payload into a JSON object, with one overload per struct. Floating
 * fields pass through number(), which writes null for NaN, for infinity and for an empty optional;
 * integer and text fields are written as they are.
 */
#include "gamefiles/payloads.h"

#include <cmath>

namespace velmor::gamefiles {

namespace {

// JSON has no literal for NaN or infinity, so a rate computed as 0.0/0.0 is written as null.
core::json number(double v) { return std::isfinite(v) ? core::json(v) : core::json(nullptr); }
core::json number(const std::optional<double>& v) { return v ? number(*v) : core::json(nullptr); }

}  // namespace

core::json to_json(const DownloadProgress& p) {
    core::json j = core::json::object();
    j["file_name"] = p.file_name;
    j["progress"] = number(p.progress);
    j["speed"] = number(p.speed);
    j["downloaded_bytes"] = p.downloaded_bytes;
    j["total_bytes"] = p.total_bytes;
    j["total_files"] = p.total_files;
    j["elapsed_time"] = number(p.elapsed_time);
    j["current_file_index"] = p.current_file_index;
    return j;
}

core::json to_json(const FileCheckProgress& p) {
    core::json j = core::json::object();
    j["current_file"] = p.current_file;
    j["progress"] = number(p.progress);
    j["current_count"] = p.current_count;
    j["total_files"] = p.total_files;
    j["elapsed_time"] = number(p.elapsed_time);
    j["files_to_update"] = p.files_to_update;
    return j;
}

core::json to_json(const FileCheckCompleted& p) {
    core::json j = core::json::object();
    j["total_files"] = p.total_files;
    j["files_to_update"] = p.files_to_update;
    j["total_size"] = p.total_size;
    j["total_time_seconds"] = p.total_time_seconds;
    // An empty average is written as null, so the key is always present.
    j["average_time_per_file_ms"] = number(p.average_time_per_file_ms);
    return j;
}

core::json to_json(const HashFileProgress& p) {
    core::json j = core::json::object();
    j["current_file"] = p.current_file;
    // This progress may be absent, and is then written as null.
    j["progress"] = number(p.progress);
    j["processed_files"] = p.processed_files;
    j["total_files"] = p.total_files;
    j["total_size"] = p.total_size;
    return j;
}

core::json to_json(const DownloadErrorInfo& p) {
    core::json j = core::json::object();
    j["file"] = p.file;
    j["error"] = p.error;
    return j;
}

}  // namespace velmor::gamefiles
