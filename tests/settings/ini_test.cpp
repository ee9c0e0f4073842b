/*
 * Pins down the INI dialect that parse_ini reads and the exact bytes that write_ini produces.
 * Reader cases go through lookup, which parses the text and pulls one key from one section. A
 * parse error, a missing section or a missing key comes back as a marker string and is compared
 * like any value. Error cases check the message text, with its position counted as line from 0 and
 * column from 1. Writer tests compare whole files, then feed written text back into parse_ini to
 * show that values, section names and keys survive a save and reload unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/ini_document.h"

namespace {

using velmor::settings::IniDocument;
using velmor::settings::parse_ini;
using velmor::settings::write_ini;

// The value of `key` in the first section `section` ("" = nameless), or a
// marker saying what is missing.
std::string lookup(const std::string& text, const std::string& section, const std::string& key) {
    // parse_ini yields a result that tests false on failure and carries the error text, so a
    // failed parse becomes a marker that can never equal an expected value.
    auto doc = parse_ini(text);
    if (!doc) return "<error " + doc.error() + ">";
    // An empty name picks sections[0], where keys that come before any header land (the "top=1"
    // case). A named lookup goes through section(), which returns the first section of that name:
    // the duplicate-section case reads "first", not "third".
    const auto* s = section.empty() ? &doc->sections[0] : doc->section(section);
    if (!s) return "<no section>";
    const std::string* v = s->get(key);
    return v ? *v : "<no key>";
}

TEST(IniReader, ReadsTheDialect) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        std::string expect;
    };
    // Traced rules: a leading BOM is skipped and CRLF ends a line. "\\\\" unescapes to one
    // backslash, while an unknown escape such as "\\G", "\\q" or "\\v" keeps only its letter, so
    // "D:\\Games" reads "D:Games". Quoted and bare parts join, and only the outer spaces are
    // trimmed. Single quotes may span a line, and a backslash before a newline joins lines. ':'
    // also separates key from value. A key line without a separator runs on into the next line's
    // key.
    const std::vector<Case> cases = {
        {"\xEF\xBB\xBF[game]\r\npath=C:\\\\Games\r\nlang=GER\r\n", "game", "path", "C:\\Games"},
        {"[ game ]\n  path  =  D:\\\\Games  \n", "game", "path", "D:\\Games"},
        {"[game]\npath = \"D:\\Games\"\n", "game", "path", "D:Games"},
        {"[game]\npath = \"  a b  \"  tail  \n", "game", "path", "  a b    tail"},
        {"[game]\npath='line\nbreak' x\n", "game", "path", "line\nbreak x"},
        {"[game]\npath=\"say \\\"hi\\\"\"\n", "game", "path", "say \"hi\""},
        {"[game]\nk=\\0\\a\\b\\t\\r\\n\\x0041\\x00e9\\v\\q\\;\n", "game", "k",
         std::string("\0\a\b\t\r\nA\xC3\xA9vq;", 12)},
        {"[game]\nk=ab\\\ncd\n", "game", "k", "abcd"},
        {"[game]\nk: v ; # = :\n", "game", "k", "v ; # = :"},
        {"[game]\nk=\n", "game", "k", ""},
        {"[game]\nk=first\nk=second\n[game]\nk=third\n", "game", "k", "first"},
        {"top=1\n[game]\nk=2\n", "", "top", "1"},
        {"; comment\n# comment\n[game]\n;k=1\nk=2\n", "game", "k", "2"},
        {"[game] k=same line\n", "game", "k", "same line"},
        {"[game]\nkey\nrest=v\n", "game", "key\nrest", "v"},
        {"[game]\r\nk=v\r\n", "game", "k", "v"},
        {"[game]\nk=v", "game", "k", "v"},
        {"[other]\nk=v\n", "game", "k", "<no section>"},
    };
    // The input text is streamed into the failure message so that a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(lookup(c.text, c.section, c.key), c.expect) << c.text;
}

TEST(IniReader, ReportsErrorsWithTheirPosition) {
    struct Case {
        const char* text;
        const char* expect;
    };
    // "[game" is five characters, so EOF is reported at 0:6. A comment after leading spaces or
    // after a header counts as inline and is refused. "\\x" needs four hex digits naming a valid
    // character, so a non-hex digit, a surrogate value or a cut-off sequence fails at the column
    // reached. Input bytes that are not valid UTF-8 fail with a message that has no position.
    const Case cases[] = {
        {"  ; note\n", "0:3 doesn't support inline comment"},
        {"[game] ; note\n", "0:8 doesn't support inline comment"},
        {"[game]\n=x\n", "1:1 missing key"},
        {"[game]\nk=v\n:x", "2:1 missing key"},
        {"[game", "0:6 expecting \"]\" but found EOF."},
        {"[game]\npath", "1:5 expecting \"=, :\" but found EOF."},
        {"[game]\nk=\"abc\n", "2:1 expecting \"\\\"\" but found EOF."},
        {"[game]\nk='abc", "1:7 expecting \"'\" but found EOF."},
        {"[game]\nk=\\x12G4\n", "1:7 unknown character in \\xHH form"},
        {"[game]\nk=\\xd800\n", "1:9 unknown character in \\xHH form"},
        {"[game]\nk=\\x12", "1:7 unknown character in \\xHH form"},
        {"[game]\nk=\xFF\n", "stream did not contain valid UTF-8"},
        {"[game]\nk=\xED\xA0\x80\n", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto doc = parse_ini(c.text);
        ASSERT_FALSE(doc.ok()) << c.text;
        EXPECT_EQ(doc.error(), c.expect) << c.text;
    }
}

// Builds the document whose written form is the 25-byte default settings file: section game with
// an empty path, then lang GER, in the order they were set.
IniDocument default_document() {
    IniDocument doc;
    doc.set("game", "path", "");
    doc.set("game", "lang", "GER");
    return doc;
}

TEST(IniWriter, WritesExactBytes) {
    EXPECT_EQ(write_ini(default_document()), "[game]\r\npath=\r\nlang=GER\r\n");

    // Setting a key that already exists moves it to the end of its section, so path is now written
    // after lang. Each backslash in the value is written doubled.
    IniDocument saved = default_document();
    saved.set("game", "path", "D:\\Games\\Velmor");
    EXPECT_EQ(write_ini(saved), "[game]\r\nlang=GER\r\npath=D:\\\\Games\\\\Velmor\r\n");

    // Blank lines only between sections that hold keys; empty ones keep their header.
    auto doc = parse_ini("top=1\n[empty]\n[game]\nk=a\nk=b\n[more]\nx=1\n");
    ASSERT_TRUE(doc.ok());
    // The nameless section is written without a header. The "[empty]" section keeps its header but
    // gets no blank line after it.
    EXPECT_EQ(write_ini(*doc), "top=1\r\n[empty]\r\n\r\n[game]\r\nk=a\r\nk=b\r\n\r\n[more]\r\nx=1\r\n");
    // set drops both duplicate k entries and leaves a single k=c. Setting a key in an unknown
    // section appends that section at the end, with a blank line before it.
    doc->set("game", "k", "c");
    doc->set("added", "y", "2");
    EXPECT_EQ(write_ini(*doc), "top=1\r\n[empty]\r\n\r\n[game]\r\nk=c\r\n\r\n[more]\r\nx=1\r\n\r\n[added]\r\ny=2\r\n");

    struct Case {
        std::string value;
        std::string line;
    };
    // The short escapes cover \0, \a, \b, \t, \n and \r. Other control bytes, \v and \f among
    // them, take "\\x" with four hex digits. Separators, comment marks, quotes and non-ASCII bytes
    // pass through raw. A value with a leading space, a trailing newline or a leading quote mark
    // is wrapped in double quotes, and any inner double quote is escaped.
    const std::vector<Case> cases = {
        {std::string("\0\a\b\t\n\rx", 7), "k=\\0\\a\\b\\t\\n\\rx\r\n"},
        {"a\x1b"
         "b\x7f"
         "c\x01",
         "k=a\\x001bb\\x007fc\\x0001\r\n"},
        {"a\vb\fc", "k=a\\x000bb\\x000cc\r\n"},
        {";#=:\"'\xC3\xBC", "k=;#=:\"'\xC3\xBC\r\n"},
        {" lead", "k=\" lead\"\r\n"},
        {"trail\n", "k=\"trail\\n\"\r\n"},
        {"\"quoted\"", "k=\"\\\"quoted\\\"\"\r\n"},
        {"'", "k=\"'\"\r\n"},
    };
    // Each value gets a fresh one-key document, so the line under test always follows the fixed
    // header "[g]\r\n".
    for (const auto& c : cases) {
        IniDocument one;
        one.set("g", "k", c.value);
        EXPECT_EQ(write_ini(one), "[g]\r\n" + c.line) << c.value;
    }
}

TEST(IniWriter, WhatIsWrittenReadsBackUnchanged) {
    const std::vector<std::string> values = {
        "",
        "C:\\Program Files\\Velmor",
        "/home/player/Games/Velmor",
        " a ",
        "\"quoted\"",
        "'",
        "it's \"both\"",
        "line\nbreak\n",
        "\r\n",
        "\t",
        "\v\f",
        "\xC2\xA0nbsp\xC2\xA0",
        "\xC3\xBCn\xC3\xAF",
        "x\\",
        ";#=:[]",
        "\x01\x7f",
        std::string("nul\0nul", 7),
        "\\x0041",
        "  ' mixed ",
    };
    // Besides reading each value back, the reread document must serialize byte for byte like the
    // original, so parse and write agree on escapes and on entry order.
    for (const auto& v : values) {
        IniDocument doc = default_document();
        doc.set("game", "path", v);
        auto back = parse_ini(write_ini(doc));
        ASSERT_TRUE(back.ok()) << v << ": " << back.error();
        ASSERT_NE(back->section("game"), nullptr);
        const std::string* read = back->section("game")->get("path");
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, v);
        EXPECT_EQ(write_ini(*back), write_ini(doc)) << v;
    }
}

// Names and keys that only an escape in a hand-edited file can hold keep
// their meaning when the file is saved: no key turns into another (here a
// key that would otherwise come back as `lang`), and the file stays readable.
TEST(IniWriter, SavingKeepsEscapedNamesAndKeys) {
    // Each file holds an escaped separator, comment mark, bracket or space in a key or section
    // name, or a "\\x" escape at the start of a key. After one set and a write, the reread
    // sections must match the saved document in count, names and ordered entries, so the writer
    // has to escape whatever made such a key special.
    const std::vector<std::string> files = {
        "[game]\nlang\\=GERpath\r\npath=x\n",
        "[game]\na\\:b=1\n",
        "[game]\n\\;not a comment=1\n\\#neither=2\n\\[nor a header=3\n",
        "[game\\]x]\nk=1\n",
        "\\ =empty key\n[game]\n",
        "\\xfeffk=1\n",
    };
    for (const auto& text : files) {
        auto doc = parse_ini(text);
        ASSERT_TRUE(doc.ok()) << text << ": " << doc.error();
        doc->set("game", "path", "D:\\Games");
        auto back = parse_ini(write_ini(*doc));
        ASSERT_TRUE(back.ok()) << text << ": " << back.error();
        ASSERT_EQ(back->sections.size(), doc->sections.size()) << text;
        for (std::size_t i = 0; i < doc->sections.size(); ++i) {
            EXPECT_EQ(back->sections[i].name, doc->sections[i].name) << text;
            EXPECT_EQ(back->sections[i].entries, doc->sections[i].entries) << text;
        }
    }
    // Keys without such characters are written as before.
    IniDocument plain;
    // ';', '#' and '[' after the first character of a key need no escape, so this key goes out
    // unchanged.
    plain.set("game", "k;#[x", "v");
    EXPECT_EQ(write_ini(plain), "[game]\r\nk;#[x=v\r\n");
}

}  // namespace
