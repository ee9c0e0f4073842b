#pragma once
// JSON texts that ended the process, or were misread, before every reader
// refused them: nesting of a depth no real document has, in the shapes that
// made the library recurse (copying the first member of an ordered object when
// it takes its second, copying and freeing a deep value), and a NUL byte
// after which the library's lexer stopped reading.
#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

// Deep enough to overflow any thread's stack when copied level by level.
inline constexpr std::size_t kHostileDepth = 100000;

struct HostileJson {
    const char* shape;
    std::string text;
    const char* fault;  // what the reader's error text holds
};

inline constexpr const char* kTooDeep = "nesting deeper than 128 levels";
inline constexpr const char* kNulOutsideString = "NUL byte outside a string";

inline std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

inline std::string nested_objects(std::size_t depth) {
    std::string text;
    text.reserve(depth * 6 + 2);
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text.append(depth, '}');
    return text;
}

// `inner` placed as the first member of an object that has a second.
inline std::string followed_by_member(const std::string& inner) { return "{\"a\":" + inner + ",\"b\":1}"; }

// `document` followed by a NUL byte and bytes that are no JSON.
inline std::string with_nul_after(const std::string& document) { return document + std::string(1, '\0') + "} x"; }

// The deep shapes, each `wrap`ped into the document a reader expects (the
// identity for a bare value), and `document`, one the reader takes, with a
// NUL byte and garbage after it.
template <class Wrap>
std::vector<HostileJson> hostile_documents(Wrap wrap, const std::string& document, std::size_t depth = kHostileDepth) {
    return {
        {"deep array", wrap(nested_arrays(depth)), kTooDeep},
        {"deep object", wrap(nested_objects(depth)), kTooDeep},
        {"deep value followed by a member", wrap(followed_by_member(nested_arrays(depth))), kTooDeep},
        {"NUL byte after the document", with_nul_after(document), kNulOutsideString},
    };
}

}  // namespace test_support
