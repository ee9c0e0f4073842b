// Routes of the test service's file server side.
#include "service.h"

namespace velmor::testservice {

void register_file_server(httplib::Server&, ServiceContext&) {}

}  // namespace velmor::testservice
