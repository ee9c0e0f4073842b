// The web host's news document and images.
//
//   GET /gameserver/Launcher_StartPage_News.json   the launcher's news board
//   GET /static/avatars/<user number>.jpg          a player's avatar
//   GET /static/news/<picture>.jpg                 the pictures the demo board shows
//
// Knobs:
//   web.news          the document's text, served as it is (default: a demo
//                     board whose images and links point at this service)
//   web.news.status   the document's status code (default 200; any other
//                     answer carries a small HTML error page)
//   web.avatar.status the avatars' status code (default 200)
#include <string>

#include "core/json.h"
#include "web_host_news_images.h"
#include "web_host_parts.h"

namespace velmor::testservice {
namespace {

std::string demo_board(const ServiceContext& ctx) {
    const std::string pictures = ctx.web_url + "/static/news/";
    const std::string site = ctx.account_url;
    core::json doc = core::json::object();
    doc["WARTUNG_enabled"] = false;
    doc["WARTUNG_info_text"] = "";
    doc["News_img_url"] = pictures + "season.jpg";
    doc["News_side_title_text"] = "The Nordmark season opens";
    doc["News_side_text"] = "New quests, a new dungeon and the winter market await you in Nordmark.";
    doc["News_img_link_url"] = site + "/news";
    const char* sides[] = {"left", "mid", "right"};
    const char* captions[] = {"Double experience weekend", "Guild tournament: sign up now", "Winter coins offer"};
    const char* images[] = {"experience.jpg", "tournament.jpg", "coins.jpg"};
    for (int i = 0; i < 3; ++i) {
        const std::string key = std::string("Advertisement_") + sides[i];
        doc[key + "_img_url"] = pictures + images[i];
        doc[key + "_text"] = captions[i];
        doc[key + "_img_link_url"] = site + "/news/" + sides[i];
    }
    return doc.dump();
}

// A non-2xx answer the way a web server gives one: an HTML page.
bool answer_status(httplib::Response& res, const std::string& status_text) {
    res.status = std::stoi(status_text);
    if (res.status >= 200 && res.status < 300) return false;
    res.set_content("<html><body><h1>" + std::to_string(res.status) + "</h1></body></html>", "text/html");
    return true;
}

void send_image(httplib::Response& res, const Image& image) {
    res.set_content(reinterpret_cast<const char*>(image.bytes), image.size, "image/jpeg");
}

}  // namespace

void register_web_host_news(httplib::Server& server, ServiceContext& ctx) {
    server.Get("/gameserver/Launcher_StartPage_News.json", [&ctx](const httplib::Request&, httplib::Response& res) {
        if (answer_status(res, ctx.knobs.get_or("web.news.status", "200"))) return;
        res.set_content(ctx.knobs.get_or("web.news", demo_board(ctx)), "application/json");
    });
    server.Get(R"(/static/avatars/[0-9]+\.jpg)", [&ctx](const httplib::Request&, httplib::Response& res) {
        if (answer_status(res, ctx.knobs.get_or("web.avatar.status", "200"))) return;
        send_image(res, avatar_image());
    });
    server.Get(R"(/static/news/([a-z]+\.jpg))", [](const httplib::Request& req, httplib::Response& res) {
        if (const Image* image = news_image(req.matches[1].str())) {
            send_image(res, *image);
            return;
        }
        answer_status(res, "404");
    });
}

}  // namespace velmor::testservice
