#include "gamefiles/server_hash_file.h"

#include <optional>

#include <simdjson.h>

#include "core/json.h"
#include "gamefiles/fast_json.h"
#include "net/client.h"

namespace velmor::gamefiles {

namespace {

using Element = simdjson::dom::element;

// The body whatever the status: an error page fails as text that is not JSON.
// A list compresses to a quarter; the cap counts it inflated. gzip alone: a
// host that compresses on the fly with brotli's best takes seconds per
// megabyte before it sends a byte.
core::Result<std::string> fetch_body(const std::string& url, const net::Limits& limits) {
    net::Request request(url);
    request.accept_encoding = "gzip";
    request.limits = limits;
    auto answer = net::fetch_once(request);
    if (!answer) return core::err(answer.error());
    return std::move(answer->body);
}

std::string_view text_or_empty(Element v) {
    std::string_view s;
    if (v.get_string().get(s)) return {};
    return s;
}

std::uint64_t size_or_zero(Element v) {
    if (v.is_int64()) {
        const std::int64_t i = v.get_int64().value_unsafe();
        return i >= 0 ? static_cast<std::uint64_t>(i) : 0;
    }
    std::uint64_t u = 0;
    if (v.get_uint64().get(u)) return 0;
    return u;
}

// The lenient reading of one element. A name met twice counts with its last
// value, as in the DOM reader.
FileInfoView view_entry(Element e) {
    FileInfoView out;
    simdjson::dom::object fields;
    if (e.get_object().get(fields)) return out;
    for (auto field : fields) {
        if (field.key == "path") out.path = text_or_empty(field.value);
        else if (field.key == "hash") out.hash = text_or_empty(field.value);
        else if (field.key == "url") out.url = text_or_empty(field.value);
        else if (field.key == "size") out.size = size_or_zero(field.value);
    }
    return out;
}

}  // namespace

// The fast reader's document, or the DOM reader's when the fast one refuses
// the text (a fault, whose text the DOM reader gives, or a number it does not
// take); the entries view whichever holds the texts.
struct ServerHashFile::Storage {
    std::string body;
    simdjson::dom::parser parser;
    std::optional<json> dom;
    bool has_files = false;
    std::vector<FileInfoView> entries;

    bool read_fast() {
        Element doc;
        if (parse_fast(parser, body.data(), body.size(), body.capacity() - body.size() < simdjson::SIMDJSON_PADDING,
                       doc))
            return false;
        simdjson::dom::object top;
        if (doc.get_object().get(top)) return true;
        std::optional<Element> files;
        for (auto field : top)
            if (field.key == "files") files = field.value;
        simdjson::dom::array list;
        if (!files || files->get_array().get(list)) return true;
        has_files = true;
        entries.reserve(list.size());
        for (Element e : list) entries.push_back(view_entry(e));
        return true;
    }

    void read_dom() {
        if (!dom->is_object()) return;
        auto files = dom->find("files");
        if (files == dom->end() || !files->is_array()) return;
        has_files = true;
        entries.reserve(files->size());
        for (const auto& e : *files) entries.push_back(view_file_info_lenient(e));
    }
};

ServerHashFile::ServerHashFile(std::unique_ptr<Storage> s) : s_(std::move(s)) {}
ServerHashFile::ServerHashFile(ServerHashFile&&) noexcept = default;
ServerHashFile& ServerHashFile::operator=(ServerHashFile&&) noexcept = default;
ServerHashFile::~ServerHashFile() = default;

core::Result<ServerHashFile> ServerHashFile::parse(std::string body) {
    auto s = std::make_unique<Storage>();
    s->body = std::move(body);
    if (!s->read_fast()) {
        auto doc = core::parse_json(s->body);
        if (!doc) return core::err(doc.error());
        s->dom = std::move(*doc);
        s->read_dom();
    }
    return ServerHashFile(std::move(s));
}

bool ServerHashFile::has_files() const { return s_->has_files; }
const std::vector<FileInfoView>& ServerHashFile::entries() const { return s_->entries; }

net::Limits hash_list_limits() {
    net::Limits limits;
    limits.kept_bytes = std::uint64_t{256} << 20;
    return limits;
}

core::Result<ServerHashFile> fetch_hash_list_entries(const std::string& hash_file_url, const net::Limits& limits) {
    auto body = fetch_body(hash_file_url, limits);
    if (!body) return core::err(body.error());
    return ServerHashFile::parse(std::move(*body));
}

core::Result<json> fetch_hash_list_document(const std::string& hash_file_url, const net::Limits& limits) {
    auto body = fetch_body(hash_file_url, limits);
    if (!body) return core::err(body.error());
    return core::parse_json(*body);
}

}  // namespace velmor::gamefiles
