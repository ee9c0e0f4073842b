#pragma once
// simdjson's reading of the long documents (hash list, file cache), held to
// the nesting bound of the DOM reader, so that the fast reader takes no
// document that the DOM reader refuses.
#include <cstddef>

#include <simdjson.h>

#include "core/json.h"

namespace velmor::gamefiles {

// `copy` when the bytes after `size` are not simdjson's padding.
inline simdjson::error_code parse_fast(simdjson::dom::parser& parser, const char* data, std::size_t size, bool copy,
                                       simdjson::dom::element& doc) {
    if (auto e = parser.allocate(size, core::kJsonDepthLimit)) return e;
    return parser.parse(data, size, copy).get(doc);
}

}  // namespace velmor::gamefiles
