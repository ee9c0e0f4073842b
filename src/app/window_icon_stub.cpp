/*
 * Supplies no window icon: a null pointer and a size of zero.
 */
#include "app/window_icon.h"
namespace velmor::app {
const unsigned char* window_icon_rgba() { return nullptr; }
std::size_t window_icon_rgba_size() { return 0; }
}  // namespace velmor::app
