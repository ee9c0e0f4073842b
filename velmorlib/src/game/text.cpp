/*
 * Converts between UTF-8 and the UTF-16LE byte form used on the wire, and renders bytes as hex.
 * One shared decoder turns UTF-8 into code points, putting U+FFFD in place of bad input, and
 * utf16le_bytes and utf8_lossy re-encode its output as UTF-16LE or UTF-8.
 */
#include "velmorlib/game/text.h"

namespace velmorlib::game {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at `i`, advancing past it; an invalid sequence gives
// U+FFFD and advances past its longest valid prefix (at least one byte).
char32_t next_code_point(std::span<const std::uint8_t> s, std::size_t& i) {
    std::uint8_t b = s[i++];
    if (b < 0x80) return b;
    int extra;
    char32_t cp;
    // lo and hi bound only the first continuation byte; they exclude overlong forms (E0 needs A0
    // or more, F0 needs 90 or more), UTF-16 surrogates (ED stops at 9F) and values above U+10FFFF
    // (F4 stops at 8F).
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        extra = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        extra = 2;
        cp = b & 0x0F;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        extra = 3;
        cp = b & 0x07;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        // Bytes 80 to C1 and F5 to FF never start a valid sequence.
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size()) return kReplacement;
        std::uint8_t c = s[i];
        // A bad continuation byte is not consumed, so the next call decodes it as a fresh start.
        if (c < lo || c > hi) return kReplacement;
        lo = 0x80;
        hi = 0xBF;
        // Example: C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
        cp = (cp << 6) | (c & 0x3F);
        ++i;
    }
    return cp;
}

void put_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void put_unit(std::vector<std::uint8_t>& out, std::uint16_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
}

}  // namespace

std::vector<std::uint8_t> utf16le_bytes(std::string_view utf8) {
    std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size());
    std::vector<std::uint8_t> out;
    out.reserve(utf8.size() * 2);
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = next_code_point(s, i);
        // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D and DE00, written as 3D D8 00 DE.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put_unit(out, static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
            put_unit(out, static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            put_unit(out, static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) put_utf8(out, next_code_point(bytes, i));
    return out;
}

std::vector<std::string> payload_to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::vector<std::string> out;
    out.reserve(bytes.size());
    // Two lowercase digits per byte, so 0x4F gives "4f".
    for (std::uint8_t b : bytes) out.push_back({kDigits[b >> 4], kDigits[b & 0xF]});
    return out;
}

}  // namespace velmorlib::game
