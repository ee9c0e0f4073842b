/*
 * Implements the JSON helpers. json_shape_fault scans the raw text for over-deep nesting and stray
 * NUL bytes before parse_json lets the library parse it. append_compact writes values itself and
 * hands to the library's dump only strings that need escaping and binary values. describe_found,
 * together with invalid_type and invalid_value, words the errors for values of an unexpected kind.
 */
#include "core/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace core {

namespace {

// Floats are described in plain decimal with at least one fractional digit
// (18446744073709551616 reads as 18446744073709552000.0, not 1.8e19).
std::string plain_decimal(std::string s) {
    // Text without an exponent is returned as the library's dump wrote it.
    auto e = s.find_first_of("eE");
    if (e == std::string::npos) return s;
    const bool negative = s[0] == '-';
    std::string mantissa = s.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
    int exponent = std::stoi(s.substr(e + 1));
    auto dot = mantissa.find('.');
    std::string digits = mantissa;
    int int_len = static_cast<int>(mantissa.size());
    if (dot != std::string::npos) {
        digits.erase(dot, 1);
        int_len = static_cast<int>(dot);
    }
    // point is the position of the decimal point within digits. For 1e-05, digits is "1" and point
    // is -4, giving 0.00001. For 1.5e+2, digits is "15" and point is 3, giving 150.0.
    int point = int_len + exponent;
    std::string out;
    if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    }
    return (negative ? "-" : "") + out;
}

// The library's own writer, for what the plain paths below leave to it.
void append_by_library(std::string& out, const json& value) {
    out += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

template <typename Integer>
void append_integer(std::string& out, Integer n) {
    // 24 bytes hold any 64-bit integer; the longest, INT64_MIN with its sign, is 20 characters.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// The library's shortest form, by the function its own writer calls, without
// that writer's set-up for each value (a progress event carries one float).
void append_float(std::string& out, double x) {
    // NaN and the infinities become null, which is also what the library's own writer writes for
    // them.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    char digits[64];
    out.append(digits, nlohmann::detail::to_chars(digits, digits + sizeof digits, x));
}

// "{what} at line L, column C", the place of byte `at` as the library's own
// errors give places.
std::string fault_at(std::string_view text, std::size_t at, const std::string& what) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
    }
    return what + " at line " + std::to_string(line) + ", column " + std::to_string(at - line_start + 1);
}

}  // namespace

std::optional<std::string> json_shape_fault(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    // Only brackets outside strings count, so "[[" inside a string value adds no depth. An
    // unmatched close bracket is ignored rather than taking depth below zero, and such syntax
    // faults are left to the parser.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // An escaped character never ends the string; the parser judges
            // the escape itself.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                // With the limit of 128, the 129th opening bracket that is still open is the one
                // reported.
                if (++depth > kJsonDepthLimit)
                    return fault_at(text, i, "nesting deeper than " + std::to_string(kJsonDepthLimit) + " levels");
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            // A NUL inside a string is not reported here; the parser rejects unescaped control
            // characters within strings.
            case '\0': return fault_at(text, i, "NUL byte outside a string");
            default: break;
        }
    }
    return std::nullopt;
}

// A text of printable ASCII without a quote or a backslash is written as it
// stands; anything else (escapes, UTF-8, bytes to replace) by the library.
void append_compact_string(std::string& out, const std::string& text) {
    // The whole text is checked before anything is appended, so falling back to the library never
    // leaves a half-written string in out. For example, "café" has a byte of 0x80 or above and
    // goes to the library, while abc is written directly between quotes.
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x80 || c == '"' || c == '\\') {
            append_by_library(out, json(text));
            return;
        }
    }
    out += '"';
    out += text;
    out += '"';
}

void append_compact(std::string& out, const json& value) {
    switch (value.type()) {
        case json::value_t::object: {
            out += '{';
            bool first = true;
            // Members come out in the ordered_json's insertion order, the same order the library's
            // dump uses.
            for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
                if (!first) out += ',';
                first = false;
                append_compact_string(out, key);
                out += ':';
                append_compact(out, member);
            }
            out += '}';
            return;
        }
        case json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                append_compact(out, element);
            }
            out += ']';
            return;
        }
        case json::value_t::string: append_compact_string(out, value.get_ref<const std::string&>()); return;
        // Each integer is read back with its stored signedness, so a value above INT64_MAX keeps
        // its exact digits.
        case json::value_t::number_unsigned: append_integer(out, value.get<std::uint64_t>()); return;
        case json::value_t::number_integer: append_integer(out, value.get<std::int64_t>()); return;
        case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
        case json::value_t::null: out += "null"; return;
        case json::value_t::number_float: append_float(out, value.get<double>()); return;
        default: append_by_library(out, value); return;  // binary
    }
}

std::string dump_compact(const json& value) {
    std::string out;
    append_compact(out, value);
    return out;
}

std::string describe_found(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        // dump writes the stored integer exactly, giving for example integer `5` or integer `-3`.
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: {
            // The library writes floats in their shortest form, which may carry an exponent.
            // plain_decimal rewrites it, so 1e-05 is described as floating point `0.00001`.
            std::string s = plain_decimal(v.dump());
            if (s == "null") s = "NaN";  // not reachable from parsed JSON
            return "floating point `" + s + "`";
        }
        // dump adds the quotes and escapes, so a string holding a"b is described as string "a\"b".
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "unknown";
    }
}

// For example, invalid_type with the value 5 and the expected text "a string" gives: invalid type:
// integer `5`, expected a string.
std::string invalid_type(const json& value, const std::string& expected) {
    return "invalid type: " + describe_found(value) + ", expected " + expected;
}

std::string invalid_value(const json& value, const std::string& expected) {
    return "invalid value: " + describe_found(value) + ", expected " + expected;
}

}  // namespace core
