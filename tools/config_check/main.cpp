// Checks the endpoint document at build time with the launcher's own reader:
// a document that it would refuse at the first sign-in (a comment, a trailing
// comma, text after the document, a NUL byte, bytes that are not UTF-8, a key
// the launcher reads missing or not a text) fails the build instead, naming
// the document and giving the reader's error. A value that holds a control
// character fails it too, though the launcher would take it.
//   velmor-config-check DOCUMENT
#include <fstream>
#include <iterator>
#include <string>

#include "core/console_lines.h"
#include "velmorlib/config_reader.h"

namespace {

int refuse(const std::string& document, const std::string& why) {
    core::err_line(document + ": " + why);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        core::err_line("usage: velmor-config-check DOCUMENT");
        return 2;
    }
    const std::string document = argv[1];
    std::ifstream in(document, std::ios::binary);
    if (!in) return refuse(document, "cannot be read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return refuse(document, "cannot be read");

    namespace config = velmorlib::config;
    auto parsed = config::read_document(text);
    if (!parsed) return refuse(document, parsed.error());
    for (std::string_view key : config::kKeysRead) {
        auto value = config::text_value(*parsed, key);
        if (!value) return refuse(document, value.error());
        if (auto plain = config::plain_text(key, *value); !plain) return refuse(document, plain.error());
    }
    return 0;
}
