/*
 * Raises this process's soft open-file limit to its hard limit and returns the soft limit in force
 * afterwards. If the two already match, nothing is set; either call's failure reports errno's
 * text.
 */
#include "platform/descriptor_limit.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

core::Result<rlim_t> raise_descriptor_limit() {
    rlimit nofile{};
    if (::getrlimit(RLIMIT_NOFILE, &nofile) != 0) return core::err(std::string("getrlimit: ") + std::strerror(errno));
    if (nofile.rlim_cur == nofile.rlim_max) return nofile.rlim_cur;
    nofile.rlim_cur = nofile.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &nofile) != 0) return core::err(std::string("setrlimit: ") + std::strerror(errno));
    return nofile.rlim_cur;
}

}  // namespace platform
