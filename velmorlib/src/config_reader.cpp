#include "velmorlib/config_reader.h"

namespace velmorlib::config {

core::Result<core::json> read_document(std::string_view text) {
    try {
        return core::json::parse(text);
    } catch (const core::json::exception& e) {
        return core::err(std::string("Failed to parse config: ") + e.what());
    }
}

core::Result<std::string> text_value(const core::json& document, std::string_view key) {
    if (document.is_object()) {
        auto it = document.find(key);
        if (it != document.end() && it->is_string()) return it->get<std::string>();
    }
    return core::err(std::string(key) + " must be set in config.json");
}

}  // namespace velmorlib::config
