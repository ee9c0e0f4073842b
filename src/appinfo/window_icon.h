#pragma once
#include <cstddef>

namespace velmor::appinfo {
// 128 x 128 RGBA, 65 536 bytes, generated at build time from assets/icon.png.
const unsigned char* window_icon_rgba();
std::size_t window_icon_rgba_size();
}  // namespace velmor::appinfo
