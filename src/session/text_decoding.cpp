/*
 * Turns a page body into UTF-8 text. A byte-order mark decides the encoding first; otherwise the
 * content type's charset, mapped through a small alias table, is used; otherwise UTF-8. iconv does
 * the conversion, writing U+FFFD for each undecodable sequence and carrying on past it. A name
 * iconv does not know falls back to UTF-8. is_utf8 decodes its input the same way and compares the
 * result with it.
 */
#include "session/text_decoding.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include <iconv.h>

namespace velmor::session {

namespace {

// Trims ASCII white space and lower-cases the bytes. Parameter names and charset values go through
// it.
std::string lower_trimmed(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Labels whose meaning on the web differs from the C library's: pages
// labelled Latin-1 or ASCII are decoded as windows-1252, and "utf-16"
// without a byte-order mark means little-endian.
std::string iconv_name(const std::string& label) {
    // Labels from charset_parameter are already lower-cased, so each alias is matched in lower
    // case. Any label not listed is passed to iconv unchanged.
    static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
        {"utf8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"utf-16", "UTF-16LE"},
        {"unicode", "UTF-16LE"},
        {"ucs-2", "UTF-16LE"},
        {"iso-8859-1", "WINDOWS-1252"},
        {"iso8859-1", "WINDOWS-1252"},
        {"latin1", "WINDOWS-1252"},
        {"l1", "WINDOWS-1252"},
        {"ascii", "WINDOWS-1252"},
        {"us-ascii", "WINDOWS-1252"},
        {"x-sjis", "SHIFT_JIS"},
        {"iso-8859-8-i", "ISO-8859-8"},
        {"x-mac-cyrillic", "MAC-CYRILLIC"},
    };
    for (const auto& [alias, name] : kAliases)
        if (label == alias) return std::string(name);
    return label;
}

struct Converter {
    iconv_t cd;
    std::size_t unit;  // bytes skipped past an undecodable sequence
};

std::optional<Converter> open_converter(const std::string& from) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string upper = from;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // The rfind at position 0 tests for a prefix. UTF-16 names skip two bytes past a bad sequence,
    // which keeps reading aligned to code units; every other encoding skips one byte.
    std::size_t unit = upper.rfind("UTF-16", 0) == 0 ? 2 : 1;
    return Converter{cd, unit};
}

std::string convert(Converter conv, std::string_view body) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    std::string buf(4096, '\0');
    auto* in = const_cast<char*>(body.data());
    std::size_t in_left = body.size();
    auto drain = [&](char* end) { out.append(buf.data(), static_cast<std::size_t>(end - buf.data())); };
    while (in_left > 0) {
        char* o = buf.data();
        std::size_t o_left = buf.size();
        // iconv returns -1 with errno set when it stops early; any other value means all remaining
        // input was converted.
        std::size_t r = iconv(conv.cd, &in, &in_left, &o, &o_left);
        drain(o);
        if (r != static_cast<std::size_t>(-1)) break;
        // E2BIG only means the buffer filled up; it has just been drained, so conversion resumes.
        if (errno == E2BIG) continue;
        out += kReplacement;
        // EINVAL is a sequence cut off at the end of the input: it gets one replacement character,
        // and decoding stops.
        if (errno != EILSEQ) break;  // an incomplete sequence at the end
        std::size_t skip = std::min(conv.unit, in_left);
        in += skip;
        in_left -= skip;
        // Resets the converter's state after skipping, so the bad bytes do not affect what
        // follows.
        iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* o = buf.data();
    std::size_t o_left = buf.size();
    // The flush call writes any closing output the converter still holds, and it is drained before
    // the descriptor is closed.
    iconv(conv.cd, nullptr, nullptr, &o, &o_left);
    drain(o);
    iconv_close(conv.cd);
    return out;
}

std::string decode_as(const std::string& encoding, std::string_view body) {
    auto conv = open_converter(encoding);
    // Falls back to UTF-8 when iconv cannot open the named encoding.
    if (!conv) conv = open_converter("UTF-8");
    return convert(*conv, body);
}

}  // namespace

std::string charset_parameter(std::string_view content_type) {
    std::size_t pos = content_type.find(';');
    while (pos != std::string_view::npos) {
        std::string_view rest = content_type.substr(pos + 1);
        std::size_t next = rest.find(';');
        std::string_view param = rest.substr(0, next);
        std::size_t eq = param.find('=');
        if (eq != std::string_view::npos && lower_trimmed(param.substr(0, eq)) == "charset") {
            std::string value = lower_trimmed(param.substr(eq + 1));
            // Quotes are removed after trimming. Example: `text/html; Charset="UTF-8"` gives
            // "utf-8".
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
        // Moves pos to the next ';' in the whole string. Example: for "a;b;c", pos goes 1, 3, then
        // npos.
        pos = next == std::string_view::npos ? next : pos + 1 + next;
    }
    return {};
}

std::string decode_page_text(std::string_view body, std::string_view content_type) {
    // A byte-order mark overrides any charset and is stripped before decoding.
    if (body.starts_with("\xEF\xBB\xBF")) return decode_as("UTF-8", body.substr(3));
    if (body.starts_with("\xFF\xFE")) return decode_as("UTF-16LE", body.substr(2));
    if (body.starts_with("\xFE\xFF")) return decode_as("UTF-16BE", body.substr(2));
    std::string charset = charset_parameter(content_type);
    return decode_as(charset.empty() ? "UTF-8" : iconv_name(charset), body);
}

// Any invalid byte decodes to U+FFFD, so the output differs from the input. Empty input counts as
// UTF-8.
bool is_utf8(std::string_view bytes) { return decode_as("UTF-8", bytes) == bytes; }

}  // namespace velmor::session
