/*
 * Turns the config text into JSON and reads string values from it, each failure becoming an error
 * text that names the key concerned; plain_text is a separate check a caller runs on a value it
 * has read.
 */
#include "velmorlib/config_reader.h"

#include <cstdio>

namespace velmorlib::config {

core::Result<core::json> read_document(std::string_view text) {
    auto document = core::parse_json(text);
    if (!document) return core::err("Failed to parse config: " + document.error());
    return document;
}

core::Result<std::string> text_value(const core::json& document, std::string_view key) {
    if (document.is_object()) {
        auto it = document.find(key);
        if (it != document.end() && it->is_string()) return it->get<std::string>();
    }
    return core::err(std::string(key) + " must be set in config.json");
}

core::Status plain_text(std::string_view key, std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Bytes below 0x20 and 0x7f fail, while bytes from 0x80 up, as in UTF-8 text, pass; a tab
        // at index 2 is reported as U+0009 at byte 3.
        if (c < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04X", c);
            return core::err(std::string(key) + " in config.json holds the control character " + code + " at byte " +
                             std::to_string(i + 1) + " of its value");
        }
    }
    return {};
}

}  // namespace velmorlib::config
