// The server list's wire form: golden bytes, and libprotobuf as an
// independent oracle that parses what we encode.
#include <gtest/gtest.h>

#include "server_list_oracle.pb.h"
#include "velmorlib/game/text.h"
#include "velmorlib/game/wire.h"

namespace game = velmorlib::game;

namespace {

// Each int is narrowed to one byte.
std::vector<std::uint8_t> bytes_of(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

// Every text is non-empty and every number is non-zero, so every field appears in the encoding.
game::ServerInfo example_server() {
    game::ServerInfo s;
    s.id = 1;
    s.name = game::utf16le_bytes("A(0)");
    s.category = game::utf16le_bytes("X");
    s.title = game::utf16le_bytes("B(0)");
    s.queue = game::utf16le_bytes("Q");
    s.population = game::utf16le_bytes("P");
    s.address = 0x01020304;
    s.port = 80;
    s.server_flag = 1;
    return s;
}

std::string as_string(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(Wire, GoldenBytes) {
    game::ServerList list{{example_server()}, 2800, 3};
    EXPECT_EQ(game::encode_server_list(list),
              bytes_of({0x0A, 0x34, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x12, 0x08, 0x41, 0x00, 0x28, 0x00,
                        0x30, 0x00, 0x29, 0x00, 0x1A, 0x02, 0x58, 0x00, 0x22, 0x08, 0x42, 0x00, 0x28,
                        0x00, 0x30, 0x00, 0x29, 0x00, 0x2A, 0x02, 0x51, 0x00, 0x32, 0x02, 0x50, 0x00,
                        0x3D, 0x04, 0x03, 0x02, 0x01, 0x45, 0x50, 0x00, 0x00, 0x00, 0x4D, 0x01, 0x00,
                        0x00, 0x00, 0x15, 0xF0, 0x0A, 0x00, 0x00, 0x1D, 0x03, 0x00, 0x00, 0x00}));

    // A list with no servers encodes only its two trailing scalar fields.
    EXPECT_EQ(game::encode_server_list(game::ServerList{{}, 2800, 3}),
              bytes_of({0x15, 0xF0, 0x0A, 0x00, 0x00, 0x1D, 0x03, 0x00, 0x00, 0x00}));
    // The fallback list is exactly an empty server list with a last id of 2800 and a sort
    // criterion of 3.
    EXPECT_EQ(game::fallback_server_list_bytes(), game::encode_server_list(game::ServerList{{}, 2800, 3}));
    // A default-constructed list encodes to no bytes at all.
    EXPECT_TRUE(game::encode_server_list(game::ServerList{}).empty());

    game::ServerInfo zeros;  // id, address, port 0 and every text empty
    zeros.server_flag = 1;
    // Zero numbers and empty texts are left out, so the entry holds only the flag.
    EXPECT_EQ(game::encode_server_list(game::ServerList{{zeros}, 0, 0}),
              bytes_of({0x0A, 0x05, 0x4D, 0x01, 0x00, 0x00, 0x00}));
}

TEST(Wire, LengthsAsVarints) {
    // A varint carries seven bits per byte, so 127, 16383 and 2097151 are the largest values that
    // fit in one, two and three bytes.
    const std::pair<std::uint64_t, std::size_t> lens[] = {{0, 1},     {127, 1},     {128, 2},    {16383, 2},
                                                          {16384, 3}, {2097151, 3}, {2097152, 4}};
    for (auto [v, n] : lens) EXPECT_EQ(game::varint_len(v), n) << v;

    game::ServerInfo s;
    // 64 characters become 128 bytes as UTF-16LE.
    s.name = game::utf16le_bytes(std::string(64, 'n'));
    std::vector<std::uint8_t> out;
    game::encode_server_raw(s, out);
    ASSERT_GE(out.size(), 3u);
    // 0x12 is the tag for field 2 with wire type 2, length-delimited.
    EXPECT_EQ(out[0], 0x12);
    // 128 as a varint is 0x80 then 0x01, with the low seven bits first and the continuation bit
    // set.
    EXPECT_EQ(out[1], 0x80);
    EXPECT_EQ(out[2], 0x01);
    EXPECT_EQ(out.size(), 3u + 128u);
    EXPECT_EQ(game::servers_encoded_len({s}), out.size() + 2) << "a body of 131 bytes has a two-byte length";
}

TEST(Wire, ABufferThatCannotHoldTheMessageGetsNothing) {
    game::ServerList list{{example_server()}, 2800, 3};
    std::vector<std::uint8_t> out{0xEE};
    // The limit of 10 is below the 64 bytes needed, so the call fails and leaves the buffer
    // exactly as it was.
    auto st = game::encode_server_list(list, out, 10);
    ASSERT_FALSE(st.ok());
    EXPECT_NE(st.error().find("required: 64"), std::string::npos) << st.error();
    EXPECT_EQ(out, bytes_of({0xEE}));
    ASSERT_TRUE(game::encode_server_list(list, out, 65).ok());
    // On success the buffer holds 65 bytes, the old byte plus the 64 encoded, so the message is
    // appended after what was already there.
    EXPECT_EQ(out.size(), 65u);
}

TEST(Wire, TheOracleReadsEveryFieldBackAndWritesTheSameBytes) {
    game::ServerInfo a = example_server();
    a.unavailable_message = game::utf16le_bytes("Wartung \xF0\x9F\x9B\xA0");  // a pair of surrogates
    a.host = game::utf16le_bytes("h.example");
    a.address = 0xFFFFFFFF;
    game::ServerInfo b = example_server();  // the same id twice: both are written
    b.name = game::utf16le_bytes(std::string(70, 'x'));
    // 4294967295 is the largest uint32 and must survive the round trip.
    game::ServerList list{{a, b}, 4294967295u, 1};
    auto bytes = game::encode_server_list(list);

    velmortest::ServerList parsed;
    ASSERT_TRUE(parsed.ParseFromString(as_string(bytes)));
    ASSERT_EQ(parsed.servers_size(), 2);
    const auto& pa = parsed.servers(0);
    EXPECT_EQ(pa.id(), 1u);
    EXPECT_EQ(pa.name(), as_string(a.name));
    EXPECT_EQ(pa.category(), as_string(a.category));
    EXPECT_EQ(pa.title(), as_string(a.title));
    EXPECT_EQ(pa.queue(), as_string(a.queue));
    EXPECT_EQ(pa.population(), as_string(a.population));
    EXPECT_EQ(pa.address(), 0xFFFFFFFFu);
    EXPECT_EQ(pa.port(), 80u);
    EXPECT_EQ(pa.server_flag(), 1u);
    EXPECT_EQ(pa.unavailable_message(), as_string(a.unavailable_message));
    EXPECT_EQ(pa.host(), as_string(a.host));
    EXPECT_EQ(parsed.servers(1).name(), as_string(b.name));
    EXPECT_EQ(parsed.servers(1).id(), 1u);
    EXPECT_EQ(parsed.last_server_id(), 4294967295u);
    EXPECT_EQ(parsed.sort_criterion(), 1u);
    // Serializing again with the library must give identical bytes, which checks field order and
    // the fields that are left out.
    EXPECT_EQ(parsed.SerializeAsString(), as_string(bytes)) << "field order and omissions as the library writes them";
}

TEST(Wire, Utf16Texts) {
    EXPECT_EQ(game::utf16le_bytes("12345"), bytes_of({0x31, 0, 0x32, 0, 0x33, 0, 0x34, 0, 0x35, 0}));
    // U+00E4 fits in one UTF-16 unit, written low byte first.
    EXPECT_EQ(game::utf16le_bytes("\xC3\xA4"), bytes_of({0xE4, 0x00}));
    // A four-byte UTF-8 sequence becomes a surrogate pair, with each unit little-endian.
    EXPECT_EQ(game::utf16le_bytes("\xF0\x9F\x98\x80"), bytes_of({0x3D, 0xD8, 0x00, 0xDE}));
    // An invalid byte becomes U+FFFD.
    EXPECT_EQ(game::utf16le_bytes("\xFF"), bytes_of({0xFD, 0xFF}));
    EXPECT_TRUE(game::utf16le_bytes("").empty());
}

}  // namespace
