// The user-number page: any body under any Content-Type decodes to UTF-8
// text, the matcher answers only digits that stand in a USER_ID statement of
// that text, and a statement after any bytes is still found.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <re2/re2.h>

#include "fuzz_check.h"
#include "session/login_answers.h"
#include "session/text_decoding.h"

namespace {

// Every character of the group is a Unicode decimal digit.
bool all_digits(const std::string& s) {
    static const RE2 digits("\\p{Nd}+");
    return RE2::FullMatch(s, digits);
}

bool starts_with_bom(std::string_view body) {
    return body.starts_with("\xEF\xBB\xBF") || body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the answer's Content-Type, the rest its body.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = input.find('\n');
    const std::string_view content_type = eol == std::string_view::npos ? std::string_view() : input.substr(0, eol);
    const std::string_view body = eol == std::string_view::npos ? input : input.substr(eol + 1);

    const std::string text = velmor::session::decode_page_text(body, content_type);
    FUZZ_CHECK(velmor::session::is_utf8(text), velmor::fuzz::printable(text));

    auto user_no = velmor::session::find_user_no(text);
    if (user_no) {
        FUZZ_CHECK(all_digits(*user_no), velmor::fuzz::printable(*user_no));
        FUZZ_CHECK(text.find("USER_ID") != std::string::npos, velmor::fuzz::printable(text));
        FUZZ_CHECK(text.find("'" + *user_no + "';") != std::string::npos, velmor::fuzz::printable(text));
    } else {
        FUZZ_CHECK(user_no.error() == "USER_ID not found in the response", user_no.error());
    }

    // Whatever stands before it, a statement on a later line of a UTF-8
    // page is found, and the first statement counts.
    if (!starts_with_bom(body)) {
        const std::string page = std::string(body) + "\nvar USER_ID = '4711';";
        auto later = velmor::session::find_user_no(velmor::session::decode_page_text(page, "text/html; charset=utf-8"));
        FUZZ_CHECK(later.ok(), velmor::fuzz::printable(page));
        auto plain = velmor::session::find_user_no(velmor::session::decode_page_text(body, "text/html; charset=utf-8"));
        FUZZ_CHECK(*later == (plain ? *plain : std::string("4711")), velmor::fuzz::printable(page));
    }
    return 0;
}
