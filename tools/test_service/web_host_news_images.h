#pragma once
// The JPEG images of the news feature, compiled in from images/ (rendered
// from the project's own SVG sources by images/make-images.sh).
#include <cstddef>
#include <string_view>

namespace velmor::testservice {

struct Image {
    const unsigned char* bytes;
    std::size_t size;
};

Image avatar_image();

// The demo board's pictures by file name: "season.jpg" for the big news
// tile, "experience.jpg", "tournament.jpg" and "coins.jpg" for the three
// advertisement tiles; null for any other name.
const Image* news_image(std::string_view name);

}  // namespace velmor::testservice
