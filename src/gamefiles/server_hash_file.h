#pragma once
// The server's hash list as the folder check reads it: parsed once, every
// entry read leniently into views of the parsed document.
#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "gamefiles/file_info.h"
#include "net/request.h"

namespace velmor::gamefiles {

class ServerHashFile {
public:
    // The JSON reader's error text when `body` is not JSON.
    static core::Result<ServerHashFile> parse(std::string body);
    ServerHashFile(ServerHashFile&&) noexcept;
    ServerHashFile& operator=(ServerHashFile&&) noexcept;
    ~ServerHashFile();

    // False unless the document is an object with an array under `files`.
    bool has_files() const;
    // The `files` entries, read leniently; valid while this object lives.
    const std::vector<FileInfoView>& entries() const;

private:
    struct Storage;
    explicit ServerHashFile(std::unique_ptr<Storage> s);
    std::unique_ptr<Storage> s_;
};

// The hash list's request: the bounds every request has, and room for a list
// of some million files (a real one of 100,000 is 17 MB).
net::Limits hash_list_limits();

// The two readers of the same document, each a GET whose body is parsed
// whatever the status. The check reads the entries leniently; the download
// numbers its files by their place in the whole document.
core::Result<ServerHashFile> fetch_hash_list_entries(const std::string& hash_file_url,
                                                     const net::Limits& limits = hash_list_limits());
core::Result<json> fetch_hash_list_document(const std::string& hash_file_url,
                                            const net::Limits& limits = hash_list_limits());

}  // namespace velmor::gamefiles
