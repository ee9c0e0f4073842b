#include "velmorlib/config.h"

#include "core/fatal.h"

namespace velmorlib {
namespace config {

core::json parse_document(std::string_view text) {
    try {
        return core::json::parse(text);
    } catch (const core::json::exception& e) {
        core::fatal(std::string("Failed to parse config: ") + e.what());
    }
}

std::string value_of(const core::json& document, std::string_view key) {
    if (document.is_object()) {
        auto it = document.find(key);
        if (it != document.end() && it->is_string()) return it->get<std::string>();
    }
    core::fatal(std::string(key) + " must be set in config.json");
}

}  // namespace config

std::string get_config_value(std::string_view key) {
    // CONFIG: parsed by the first caller; the others wait for it, then only read.
    static const core::json CONFIG = config::parse_document(config::embedded_document());
    return config::value_of(CONFIG, key);
}

}  // namespace velmorlib
