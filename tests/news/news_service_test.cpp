// The test service's news document and images, as the page fetches them.
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <httplib.h>

#include "core/json.h"
#include "service.h"

namespace {

using velmor::testservice::TestService;

// Width and height from a baseline or progressive JPEG's frame header.
std::pair<int, int> jpeg_size(const std::string& jpeg) {
    // Starts past the two-byte start marker; the bound keeps byte(8), the last byte a frame header
    // is read for, inside the string.
    for (std::size_t i = 2; i + 9 < jpeg.size();) {
        // Anything but 0xff where a marker should begin ends the walk with {0, 0}.
        if (static_cast<unsigned char>(jpeg[i]) != 0xff) return {0, 0};
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(jpeg[i + k]); };
        // In a frame header, bytes 5 and 6 hold the height and bytes 7 and 8 the width, both
        // big-endian, so the pair comes back as width then height; 0x01 0x92 at bytes 7 and 8
        // gives a width of 402.
        if (marker == 0xc0 || marker == 0xc2) return {byte(7) << 8 | byte(8), byte(5) << 8 | byte(6)};
        // A segment's length counts its own two length bytes but not the two marker bytes, so a
        // length of 16 moves i on by 18, to the next marker.
        i += 2 + (byte(2) << 8 | byte(3));
    }
    return {0, 0};
}

TEST(NewsService, DocumentKnobsAndImages) {
    TestService service;
    ASSERT_TRUE(service.start().ok());
    httplib::Client web(service.web_url());

    auto board = web.Get("/gameserver/Launcher_StartPage_News.json");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->status, 200);
    // The document must be readable from any origin.
    EXPECT_EQ(board->get_header_value("Access-Control-Allow-Origin"), "*");
    const auto doc = core::json::parse(board->body);
    EXPECT_EQ(doc["WARTUNG_enabled"], false);
    for (const char* side : {"left", "mid", "right"})
        EXPECT_TRUE(doc[std::string("Advertisement_") + side + "_text"].is_string()) << side;

    // Each tile gets a picture of its own, drawn at the tile's size on the
    // home page: the big news tile, then the three advertisement tiles.
    const std::pair<const char*, std::pair<int, int>> tiles[] = {{"News_img_url", {402, 281}},
                                                                 {"Advertisement_left_img_url", {402, 158}},
                                                                 {"Advertisement_mid_img_url", {402, 158}},
                                                                 {"Advertisement_right_img_url", {402, 158}}};
    // Collects the tile URLs, so the count after the loop shows that no two tiles share a picture.
    std::set<std::string> pictures;
    for (const auto& [key, size] : tiles) {
        const std::string url = doc[key];
        pictures.insert(url);
        // Every image URL must be absolute and on the service's own origin; that origin is then
        // cut off to get the path the client asks for.
        ASSERT_EQ(url.rfind(service.web_url(), 0), 0u) << url;
        auto picture = web.Get(url.substr(service.web_url().size()));
        ASSERT_TRUE(picture) << key;
        EXPECT_EQ(picture->status, 200) << key;
        EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg") << key;
        // The body must begin as a JPEG file does before its frame header is read for the size.
        EXPECT_EQ(picture->body.substr(0, 3), "\xff\xd8\xff") << key;
        EXPECT_EQ(jpeg_size(picture->body), size) << key;
    }
    EXPECT_EQ(pictures.size(), 4u);
    // A picture name that no tile uses is not served.
    EXPECT_EQ(web.Get("/static/news/other.jpg")->status, 404);

    auto avatar = web.Get("/static/avatars/42.jpg");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->status, 200);
    EXPECT_EQ(avatar->body.substr(0, 3), "\xff\xd8\xff");
    // An avatar id that is not a number is not served.
    EXPECT_EQ(web.Get("/static/avatars/abc.jpg")->status, 404);

    service.knobs().set("web.news", R"({"WARTUNG_enabled":true})");
    // The knob's text replaces the whole document and is served exactly as given.
    EXPECT_EQ(web.Get("/gameserver/Launcher_StartPage_News.json")->body, R"({"WARTUNG_enabled":true})");
    service.knobs().set("web.news.status", "404");
    auto missing = web.Get("/gameserver/Launcher_StartPage_News.json");
    EXPECT_EQ(missing->status, 404);
    // The status knob changes the content type to HTML as well as the status.
    EXPECT_EQ(missing->get_header_value("Content-Type"), "text/html");
    service.knobs().set("web.avatar.status", "404");
    EXPECT_EQ(web.Get("/static/avatars/42.jpg")->status, 404);
}

}  // namespace
