#pragma once
// One game file of a hash list, the hash-list document, and their JSON forms:
// the strict reading used for command arguments (fixed error texts) and the
// lenient one used for hash-list entries (never fails).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_table.h"
#include "core/json.h"
#include "core/result.h"

namespace velmor::gamefiles {

using json = core::json;

struct FileInfo {
    std::string path;
    std::string hash;
    std::uint64_t size = 0;
    std::string url;

    bool operator==(const FileInfo&) const = default;
};

// A FileInfo whose texts view the storage of a parsed document, so that a
// long hash list is read without a copy of every text.
struct FileInfoView {
    std::string_view path;
    std::string_view hash;
    std::uint64_t size = 0;
    std::string_view url;

    FileInfo to_file_info() const { return {std::string(path), std::string(hash), size, std::string(url)}; }
};

// The hash-list document: {"files":[FileInfo...]}, other keys ignored.
struct HashFile {
    std::vector<FileInfo> files;
};

json to_json(const FileInfo& info);
json to_json(const std::vector<FileInfo>& files);
// Compact `{"files":[...]}` with each entry as to_json writes it.
std::string write_hash_file(const HashFile& file);

// Strict reading: object form (members in document order, first bad member
// wins) or a four-element array.
core::Result<FileInfo> read_file_info(const json& value);
core::Result<std::vector<FileInfo>> read_file_info_array(const json& value);

// Lenient reading of one hash-list element: texts that are not strings and
// sizes that are not non-negative integers read as empty / 0.
FileInfo read_file_info_lenient(const json& element);
// The same reading as views into `element`, which must outlive them.
FileInfoView view_file_info_lenient(const json& element);

// Command-table argument checks that give the strict reader's texts.
commands::ArgSpec file_info_arg(std::string key);
commands::ArgSpec file_info_array_arg(std::string key);

}  // namespace velmor::gamefiles
