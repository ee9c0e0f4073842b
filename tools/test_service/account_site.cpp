// Routes of the test service's account site side.
#include "service.h"

namespace velmor::testservice {

void register_account_site(httplib::Server&, ServiceContext&) {}

}  // namespace velmor::testservice
