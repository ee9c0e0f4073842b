// The settings file's reading dialect: sections, keys up to "=" or ":",
// values to the end of the line or between quotes, backslash escapes, and
// comments only at the start of a line.
#include <cstdio>
#include <initializer_list>

#include "settings/ini_document.h"
#include "settings/ini_text.h"

namespace velmor::settings {
namespace {

struct ParseError {
    std::string text;
};

// Strips white space, line breaks included, from the end only; after a quoted value this keeps the
// text inside the quotes as it is while trimming what follows.
std::u32string trim_end(std::u32string s) {
    while (!s.empty() && is_ini_space(s.back())) s.pop_back();
    return s;
}

std::u32string trim(std::u32string s) {
    s = trim_end(std::move(s));
    std::size_t start = 0;
    while (start < s.size() && is_ini_space(s[start])) ++start;
    return s.substr(start);
}

int hex_digit(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

class Parser {
public:
    explicit Parser(std::u32string text) : s_(std::move(text)) {
        // A leading U+FEFF is skipped without advancing the column, so positions on the first line
        // are counted as if it were absent.
        if (!s_.empty() && s_[0] == 0xFEFF) i_ = 1;
    }

    IniDocument parse() {
        IniDocument doc;
        // Keys before any header go to the nameless section; current is set again after each
        // push_back because growing the vector may move the sections it points into.
        IniSection* current = &doc.sections[0];
        for (;;) {
            while (!eof() && is_ini_space(peek())) bump();
            if (eof()) return doc;
            const char32_t c = peek();
            if (c == U';' || c == U'#') {
                // The column counts the blanks just skipped, so even an indented comment is
                // refused: "  ;x" fails with "0:3 doesn't support inline comment".
                if (col_ != 0) fail("doesn't support inline comment");
                while (!eof() && peek() != U'\n') bump();
            } else if (c == U'[') {
                bump();
                std::u32string name = scan_until({U']'});
                bump();
                doc.sections.push_back(IniSection{encode_utf8(trim(std::move(name))), {}});
                current = &doc.sections.back();
            } else if (c == U'=' || c == U':') {
                fail("missing key");
            } else {
                // A key runs to the first unescaped "=" or ":"; when neither comes before the end
                // of the text, the error names both.
                std::u32string key = scan_until({U'=', U':'});
                bump();
                std::u32string value = parse_value();
                current->entries.emplace_back(encode_utf8(trim(std::move(key))), encode_utf8(value));
            }
        }
    }

private:
    bool eof() const { return i_ >= s_.size(); }
    char32_t peek() const { return s_[i_]; }
    void bump() {
        if (s_[i_] == U'\n') {
            ++line_;
            col_ = 0;
        } else {
            ++col_;
        }
        ++i_;
    }

    // Positions name the next unread character: line from 0, column from 1.
    [[noreturn]] void fail(const std::string& message) const {
        throw ParseError{std::to_string(line_) + ":" + std::to_string(col_ + 1) + " " + message};
    }

    // Lists the awaited characters, escaping a quote or backslash, so a key without separator
    // gives: expecting "=, :" but found EOF.
    [[noreturn]] void fail_eof(std::initializer_list<char32_t> expected) const {
        std::string list;
        for (char32_t e : expected) {
            if (!list.empty()) list += ", ";
            if (e == U'"' || e == U'\\') list += '\\';
            append_utf8(list, e);
        }
        fail("expecting \"" + list + "\" but found EOF.");
    }

    // Reads up to (not including) one of `ends`, which must come before the
    // end of the text; escapes are resolved on the way.
    std::u32string scan_until(std::initializer_list<char32_t> ends) {
        std::u32string out;
        for (;;) {
            if (eof()) fail_eof(ends);
            const char32_t c = peek();
            for (char32_t e : ends)
                if (c == e) return out;
            if (c == U'\\') {
                escape(out);
            } else {
                out.push_back(c);
                bump();
            }
        }
    }

    // Reads to the end of the line (LF, CR or the end of the text).
    std::u32string scan_line() {
        std::u32string out;
        while (!eof() && peek() != U'\n' && peek() != U'\r') {
            if (peek() == U'\\') {
                escape(out);
            } else {
                out.push_back(peek());
                bump();
            }
        }
        return out;
    }

    void escape(std::u32string& out) {
        bump();  // the backslash
        // A backslash at the very end of the text is dropped.
        if (eof()) return;
        const char32_t c = peek();
        bump();
        switch (c) {
            case U'0': out.push_back(0); return;
            case U'a': out.push_back(0x07); return;
            case U'b': out.push_back(0x08); return;
            case U't': out.push_back(U'\t'); return;
            case U'r': out.push_back(U'\r'); return;
            case U'n': out.push_back(U'\n'); return;
            case U'\n': return;  // the next line continues this one
            case U'x': break;
            // Any other escaped character, a quote, "]", "=" or backslash among them, stands for
            // itself.
            default: out.push_back(c); return;
        }
        char32_t cp = 0;
        // Exactly four hex digits follow "\x": "\x00e9" gives U+00E9, and a fifth digit is read as
        // plain text.
        for (int k = 0; k < 4; ++k) {
            const int d = eof() ? -1 : hex_digit(peek());
            if (d < 0) fail("unknown character in \\xHH form");
            cp = cp * 16 + static_cast<char32_t>(d);
            bump();
        }
        // Surrogates are refused because encode_utf8 would turn them into bytes that decode_utf8
        // rejects.
        if (cp >= 0xD800 && cp <= 0xDFFF) fail("unknown character in \\xHH form");
        out.push_back(cp);
    }

    std::u32string parse_value() {
        while (!eof() && is_ini_space(peek()) && peek() != U'\n' && peek() != U'\r') bump();
        if (!eof() && (peek() == U'"' || peek() == U'\'')) {
            const char32_t quote = peek();
            bump();
            // A quoted value may span lines and keeps its inner blanks; text after the closing
            // quote is appended, so "a b" c (with the quotes) gives a b c.
            std::u32string inner = scan_until({quote});
            bump();
            return inner + trim_end(scan_line());
        }
        return trim(scan_line());
    }

    std::u32string s_;
    std::size_t i_ = 0;
    int line_ = 0;
    int col_ = 0;
};

}  // namespace

// Decoding happens once up front, so the parser works on code points and its columns count
// characters, not bytes.
core::Result<IniDocument> parse_ini(std::string_view bytes) {
    auto text = decode_utf8(bytes);
    if (!text) return core::err("stream did not contain valid UTF-8");
    try {
        return Parser(std::move(*text)).parse();
    } catch (const ParseError& e) {
        return core::err(e.text);
    }
}

}  // namespace velmor::settings
