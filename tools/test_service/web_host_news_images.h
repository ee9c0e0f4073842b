#pragma once
// The JPEG images of the news feature, compiled in from images/ (rendered
// from the project's own SVG sources by images/make-images.sh).
#include <cstddef>

namespace velmor::testservice {

struct Image {
    const unsigned char* bytes;
    std::size_t size;
};

Image avatar_image();
Image news_image();

}  // namespace velmor::testservice
