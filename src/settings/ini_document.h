#pragma once
// The settings file's INI text as a document: sections in file order, each
// with its keys in order (duplicates kept), the first of a name being the one
// read. Reading and writing follow the file's fixed dialect byte for byte.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace velmor::settings {

struct IniSection {
    std::optional<std::string> name;  // nothing: the keys before the first header
    std::vector<std::pair<std::string, std::string>> entries;

    const std::string* get(std::string_view key) const;
};

struct IniDocument {
    // sections[0] is always the nameless section.
    std::vector<IniSection> sections{IniSection{}};

    const IniSection* section(std::string_view name) const;
    // Removes every value of `key` from the first section `name` (added at the
    // end when missing) and appends the new one last.
    void set(std::string_view name, std::string_view key, std::string value);
};

// Errors are "<line>:<column> <message>" (line from 0, column from 1), or
// "stream did not contain valid UTF-8".
core::Result<IniDocument> parse_ini(std::string_view bytes);

// CR LF line ends, no spaces around "=", a blank line between sections that
// hold keys. Values that the reader would otherwise change (leading quote,
// leading or trailing white space) are written in double quotes.
std::string write_ini(const IniDocument& doc);

}  // namespace velmor::settings
