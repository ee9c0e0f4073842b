/*
 * Builds the compiled-in application context. The version text is parsed as a strict
 * major.minor.patch, and the URL-open scope is compiled with RE2 after each \w in it is widened to
 * the Unicode word classes. The icon bytes are then attached. build_app_context fails if either
 * compiled-in constant does not parse, so a context is returned only when both do.
 */
#include "appinfo/app_context.h"

#include <charconv>

#include <re2/re2.h>

#include "appinfo/window_icon.h"

namespace velmor::appinfo {

// Accepts exactly three dot-separated decimal numbers with no sign, leading zero or trailing text:
// "1.4.2" gives 1, 4, 2, while "1.04.2" fails on the zero and "1.4" on the missing dot.
core::Result<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    unsigned* parts[3] = {&v.major, &v.minor, &v.patch};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (p == end || *p != '.') return core::err("unexpected end of input while parsing version");
            ++p;
        }
        if (p == end || *p < '0' || *p > '9') return core::err("unexpected character while parsing version");
        if (*p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9')
            return core::err("invalid leading zero while parsing version");
        auto [next, ec] = std::from_chars(p, end, *parts[i]);
        if (ec != std::errc()) return core::err("value out of range while parsing version");
        p = next;
    }
    if (p != end) return core::err("unexpected character after version");
    return v;
}

namespace {

// The scope's "\w" means a Unicode word character (a link to ëxample.org is
// a web link), while RE2's is ASCII only; spell out the Unicode classes.
std::string unicode_word_classes(std::string_view pattern) {
    constexpr std::string_view kAsciiWord = R"(\w)";
    constexpr std::string_view kUnicodeWord = R"([\p{L}\p{M}\p{Nd}\p{Pc}])";
    std::string out;
    // Escapes are copied in pairs, so an escaped backslash followed by w is not rewritten as a
    // word class.
    for (std::size_t at = 0; at < pattern.size();) {
        if (pattern.substr(at, 2) == kAsciiWord) {
            out += kUnicodeWord;
            at += 2;
        } else if (pattern[at] == '\\' && at + 1 < pattern.size()) {
            out += pattern.substr(at, 2);  // another escape, kept whole
            at += 2;
        } else {
            out += pattern[at++];
        }
    }
    return out;
}

}  // namespace

UrlOpenScope::UrlOpenScope() {
    RE2::Options opts;
    // Errors are read through ok() and error() rather than logged by RE2.
    opts.set_log_errors(false);
    re_ = std::make_unique<re2::RE2>(unicode_word_classes(kUrlOpenScope), opts);
}
UrlOpenScope::~UrlOpenScope() = default;
bool UrlOpenScope::ok() const { return re_->ok(); }
std::string UrlOpenScope::error() const { return re_->error(); }
bool UrlOpenScope::allows(std::string_view url) const {
    return RE2::PartialMatch(re2::StringPiece(url.data(), url.size()), *re_);
}

core::Result<AppContext> build_app_context() {
    AppContext ctx;
    auto version = parse_semver(kVersion);
    if (!version) return core::err("expected a valid compiled-in value, found an error: " + version.error());
    ctx.version = *version;
    ctx.url_open_scope = std::make_shared<UrlOpenScope>();
    if (!ctx.url_open_scope->ok())
        return core::err("expected a valid compiled-in value, found an error: " + ctx.url_open_scope->error());
    ctx.icon_rgba = window_icon_rgba();
    ctx.icon_rgba_size = window_icon_rgba_size();
    return ctx;
}

}  // namespace velmor::appinfo
