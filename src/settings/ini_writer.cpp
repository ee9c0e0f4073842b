// The settings file as written: every name, key and value escaped so that
// reading the file back gives the same document.
#include <cstdio>

#include "settings/ini_document.h"
#include "settings/ini_text.h"

namespace velmor::settings {
namespace {

void append_escaped(std::string& out, char32_t c, bool in_quotes) {
    switch (c) {
        case U'\\': out += "\\\\"; return;
        case 0: out += "\\0"; return;
        case 0x07: out += "\\a"; return;
        case 0x08: out += "\\b"; return;
        case U'\t': out += "\\t"; return;
        case U'\n': out += "\\n"; return;
        case U'\r': out += "\\r"; return;
        case U'"': out += in_quotes ? "\\\"" : "\""; return;
        default: break;
    }
    // VT and FF get the numeric form too: "\v" and "\f" read back as letters.
    if (c < 0x20 || c == 0x7F) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\x%04x", static_cast<unsigned>(c) & 0xFFu);
        out += buf;
        return;
    }
    append_utf8(out, c);
}

// A section name ends at "]". A key ends at "=" or ":", and a line that
// starts with ";", "#" or "[" (or the file's first character U+FEFF) is no
// key. Only an escape in a hand-edited file puts such a character there; it
// keeps a backslash so that saving does not turn the name into another one.
std::string escaped_name(std::string_view name) {
    std::string out;
    for (char32_t c : decode_utf8(name).value_or(std::u32string{})) {
        if (c == U']') out += '\\';
        append_escaped(out, c, false);
    }
    return out;
}

std::string escaped_key(std::string_view key) {
    const std::u32string text = decode_utf8(key).value_or(std::u32string{});
    if (text.empty()) return "\\ ";  // an escaped blank, trimmed away again when read
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (i == 0 && c == 0xFEFF) {
            out += "\\xfeff";
            continue;
        }
        if (c == U'=' || c == U':' || (i == 0 && (c == U';' || c == U'#' || c == U'['))) out += '\\';
        append_escaped(out, c, false);
    }
    return out;
}

// The reader strips white space around a value and quotes at its start, so
// such a value goes between double quotes, where it is kept as it is.
std::string escaped_value(std::string_view value) {
    const std::u32string text = decode_utf8(value).value_or(std::u32string{});
    const bool quote = !text.empty() && (text.front() == U'"' || text.front() == U'\'' || is_ini_space(text.front()) ||
                                         is_ini_space(text.back()));
    std::string out;
    if (quote) out += '"';
    for (char32_t c : text) append_escaped(out, c, quote);
    if (quote) out += '"';
    return out;
}

}  // namespace

std::string write_ini(const IniDocument& doc) {
    std::string out;
    bool keyed_section_written = false;
    for (const auto& section : doc.sections) {
        if (!section.name && section.entries.empty()) continue;
        if (!section.entries.empty()) {
            if (keyed_section_written) out += "\r\n";
            keyed_section_written = true;
        }
        if (section.name) out += "[" + escaped_name(*section.name) + "]\r\n";
        for (const auto& [key, value] : section.entries) out += escaped_key(key) + "=" + escaped_value(value) + "\r\n";
    }
    return out;
}

}  // namespace velmor::settings
