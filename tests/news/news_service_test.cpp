// The test service's news document and images, as the page fetches them.
#include <gtest/gtest.h>

#include "core/json.h"
#include "service.h"

namespace {

using velmor::testservice::TestService;

TEST(NewsService, DocumentKnobsAndImages) {
    TestService service;
    ASSERT_TRUE(service.start().ok());
    httplib::Client web(service.web_url());

    auto board = web.Get("/gameserver/Launcher_StartPage_News.json");
    ASSERT_TRUE(board);
    EXPECT_EQ(board->status, 200);
    EXPECT_EQ(board->get_header_value("Access-Control-Allow-Origin"), "*");
    const auto doc = core::json::parse(board->body);
    EXPECT_EQ(doc["WARTUNG_enabled"], false);
    const std::string image = doc["News_img_url"];
    ASSERT_EQ(image.rfind(service.web_url(), 0), 0u) << image;
    for (const char* side : {"left", "mid", "right"})
        EXPECT_TRUE(doc[std::string("Advertisement_") + side + "_text"].is_string()) << side;

    auto news_image = web.Get(image.substr(service.web_url().size()));
    ASSERT_TRUE(news_image);
    EXPECT_EQ(news_image->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(news_image->body.substr(0, 3), "\xff\xd8\xff");

    auto avatar = web.Get("/static/avatars/42.jpg");
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->status, 200);
    EXPECT_EQ(avatar->body.substr(0, 3), "\xff\xd8\xff");
    EXPECT_EQ(web.Get("/static/avatars/abc.jpg")->status, 404);

    service.knobs().set("web.news", R"({"WARTUNG_enabled":true})");
    EXPECT_EQ(web.Get("/gameserver/Launcher_StartPage_News.json")->body, R"({"WARTUNG_enabled":true})");
    service.knobs().set("web.news.status", "404");
    auto missing = web.Get("/gameserver/Launcher_StartPage_News.json");
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->get_header_value("Content-Type"), "text/html");
    service.knobs().set("web.avatar.status", "404");
    EXPECT_EQ(web.Get("/static/avatars/42.jpg")->status, 404);
}

}  // namespace
