#pragma once
// The compiled-in description of the application handed to the shell.
#include <memory>
#include <string>
#include <string_view>

#include "appinfo/asset_table.h"
#include "core/result.h"

namespace re2 {
class RE2;
}

namespace velmor::appinfo {

struct SemVer {
    unsigned major = 0, minor = 0, patch = 0;
};
core::Result<SemVer> parse_semver(std::string_view text);

struct WindowSettings {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Velmor-Nordmark Launcher";
    double width = 1282.0;
    double height = 759.0;
    bool resizable = false;
    bool decorations = false;
    bool transparent = true;
    bool focused = true;
    bool visible = true;
};

inline constexpr std::string_view kProductName = "Velmor-Nordmark_Launcher";
inline constexpr std::string_view kVersion = "1.4.2";
inline constexpr std::string_view kBundleIdentifier = "net.velmor.launch";  // 17 characters
inline constexpr std::string_view kUrlOpenScope = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// The URL-open scope: only links it matches may be opened in the system browser.
class UrlOpenScope {
public:
    UrlOpenScope();
    ~UrlOpenScope();
    bool ok() const;
    std::string error() const;
    bool allows(std::string_view url) const;

private:
    std::unique_ptr<re2::RE2> re_;
};

struct AppContext {
    std::string product_name{kProductName};
    SemVer version;
    std::string bundle_identifier{kBundleIdentifier};
    WindowSettings window;
    AssetTable assets{embedded_assets()};
    std::shared_ptr<UrlOpenScope> url_open_scope;
    // The compiled-in 128 x 128 RGBA window icon.
    const unsigned char* icon_rgba = nullptr;
    std::size_t icon_rgba_size = 0;
};

// Builds the context; fails only if a compiled-in constant is invalid.
core::Result<AppContext> build_app_context();

}  // namespace velmor::appinfo
