// Routes of the test service's web host side.
#include "service.h"

namespace velmor::testservice {

void register_web_host(httplib::Server&, ServiceContext&) {}

}  // namespace velmor::testservice
