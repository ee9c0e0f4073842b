/*
 * Fills the compiled-in bridge script's @TOKEN@ and @DELIVER@ placeholders with the run's token
 * and delivery function name.
 */
#include "shell/bridge_script.h"

namespace velmor::shell {

namespace {

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    // The search resumes past the inserted text, so a replacement that contains its placeholder is
    // not replaced again.
    for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

}  // namespace

std::string bridge_script(const std::string& token, const std::string& deliver_name) {
    std::string s(bridge_script_source());
    replace_all(s, "@TOKEN@", token);
    replace_all(s, "@DELIVER@", deliver_name);
    return s;
}

}  // namespace velmor::shell
