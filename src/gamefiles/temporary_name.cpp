/*
 * Builds and recognises the names of temporary download files. temporary_name joins a dot, the
 * target name cut to fit, a dot, eight random characters from getrandom and the suffix.
 * is_temporary_name checks that shape from the end backwards, without knowing the target.
 */
#include "gamefiles/temporary_name.h"

#include <sys/random.h>
#include <climits>

namespace velmor::gamefiles {

namespace {

constexpr std::string_view kSuffix = ".velmor-part";
constexpr std::size_t kRandomSize = 8;

// Cuts a name so that the temporary name stays within the system's limit,
// at a character boundary.
std::string_view name_part(std::string_view name) {
    // Room left after the two dots, the random part and the 12-byte suffix. With Linux's NAME_MAX
    // of 255 this is 233, so a full name is at most 255 bytes.
    constexpr std::size_t room = NAME_MAX - 1 - 1 - kRandomSize - kSuffix.size();
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xc0) == 0x80) --cut;
    return name.substr(0, cut);
}

std::string random_letters() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[kRandomSize];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::string out(kRandomSize, 'a');
    for (std::size_t i = 0; i < kRandomSize; ++i) out[i] = kAlphabet[bytes[i] % 36];
    return out;
}

}  // namespace

std::string temporary_name(std::string_view target) {
    std::string name = ".";
    name += name_part(target);
    name += '.';
    name += random_letters();
    name += kSuffix;
    return name;
}

bool is_temporary_name(std::string_view name) {
    // 23 bytes is the shortest match: a leading dot, one name byte, a dot, eight random characters
    // and the suffix.
    if (name.size() < 1 + 1 + 1 + kRandomSize + kSuffix.size() || name[0] != '.') return false;
    if (!name.ends_with(kSuffix)) return false;
    const std::size_t random_at = name.size() - kSuffix.size() - kRandomSize;
    if (name[random_at - 1] != '.') return false;
    for (std::size_t i = random_at; i < random_at + kRandomSize; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

bool names_temporary_file(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return is_temporary_name(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace velmor::gamefiles
