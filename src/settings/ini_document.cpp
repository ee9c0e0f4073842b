/*
 * Lookups scan in file order and return pointers into the vectors, so a later set, which may
 * append a section or an entry, can leave those pointers dangling.
 */
#include "settings/ini_document.h"

#include <algorithm>

namespace velmor::settings {

const std::string* IniSection::get(std::string_view key) const {
    for (const auto& [k, v] : entries)
        if (k == key) return &v;
    return nullptr;
}

const IniSection* IniDocument::section(std::string_view name) const {
    for (const auto& s : sections)
        if (s.name && *s.name == name) return &s;
    return nullptr;
}

void IniDocument::set(std::string_view name, std::string_view key, std::string value) {
    auto it = std::find_if(sections.begin(), sections.end(),
                           [&](const IniSection& s) { return s.name && *s.name == name; });
    if (it == sections.end()) {
        sections.push_back(IniSection{std::string(name), {}});
        it = std::prev(sections.end());
    }
    std::erase_if(it->entries, [&](const auto& e) { return e.first == key; });
    it->entries.emplace_back(std::string(key), std::move(value));
}

}  // namespace velmor::settings
