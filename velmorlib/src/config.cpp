#include "velmorlib/config.h"

#include "core/fatal.h"

namespace velmorlib {
namespace config {

core::json parse_document(std::string_view text) {
    auto document = read_document(text);
    if (!document) core::fatal(document.error());
    return std::move(*document);
}

std::string value_of(const core::json& document, std::string_view key) {
    auto value = text_value(document, key);
    if (!value) core::fatal(value.error());
    return std::move(*value);
}

}  // namespace config

std::string get_config_value(std::string_view key) {
    // CONFIG: parsed by the first caller; the others wait for it, then only read.
    static const core::json CONFIG = config::parse_document(config::embedded_document());
    return config::value_of(CONFIG, key);
}

}  // namespace velmorlib
