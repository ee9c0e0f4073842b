// The settings-file reader over any bytes: its errors have their fixed forms,
// and whatever it reads, the writer writes so that it reads back the same,
// also after a value has been saved into it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "settings/ini_document.h"
#include "settings/ini_text.h"

namespace {

using velmor::settings::IniDocument;

bool same(const IniDocument& a, const IniDocument& b) {
    if (a.sections.size() != b.sections.size()) return false;
    for (std::size_t i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].name != b.sections[i].name || a.sections[i].entries != b.sections[i].entries) return false;
    return true;
}

// "<line>:<column> <message>" or the encoding error.
bool known_error(const std::string& e) {
    if (e == "stream did not contain valid UTF-8") return true;
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < e.size() && e[i] >= '0' && e[i] <= '9') ++i;
        return i > start;
    };
    if (!digits() || i >= e.size() || e[i++] != ':' || !digits() || i >= e.size() || e[i] != ' ') return false;
    const std::string_view message = std::string_view(e).substr(i + 1);
    return message == "doesn't support inline comment" || message == "missing key" ||
           message == "unknown character in \\xHH form" ||
           (message.starts_with("expecting \"") && message.ends_with("\" but found EOF."));
}

void check_round_trip(const IniDocument& doc, std::string_view input) {
    const std::string written = velmor::settings::write_ini(doc);
    auto back = velmor::settings::parse_ini(written);
    FUZZ_CHECK(back.ok(), velmor::fuzz::printable(input) + "\nwritten: " + velmor::fuzz::printable(written) +
                              "\nerror: " + (back.ok() ? "" : back.error()));
    FUZZ_CHECK(same(*back, doc), velmor::fuzz::printable(input) + "\nwritten: " + velmor::fuzz::printable(written));
    FUZZ_CHECK(velmor::settings::write_ini(*back) == written, velmor::fuzz::printable(written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto doc = velmor::settings::parse_ini(input);
    if (!doc) {
        FUZZ_CHECK(known_error(doc.error()), doc.error());
        return 0;
    }
    FUZZ_CHECK(!doc->sections.empty() && !doc->sections[0].name, velmor::fuzz::printable(input));
    check_round_trip(*doc, input);

    // Saving a game folder (any text the page can send, so valid UTF-8) keeps
    // every other value and reads back as saved.
    std::string value(input.substr(0, 64));
    if (!velmor::settings::decode_utf8(value)) value = "C:\\Games\\Velmor";
    IniDocument saved = *doc;
    saved.set("game", "path", value);
    check_round_trip(saved, input);
    auto back = velmor::settings::parse_ini(velmor::settings::write_ini(saved));
    const auto* game = back->section("game");
    FUZZ_CHECK(game && game->get("path") && *game->get("path") == value, velmor::fuzz::printable(value));
    return 0;
}
