#pragma once
// The sides of the service, each adding its routes to the server it is given.
#include <httplib.h>

#include "service.h"

namespace velmor::testservice {

void register_account_site(httplib::Server& server, ServiceContext& ctx);
void register_web_host(httplib::Server& server, ServiceContext& ctx);
void register_file_server(httplib::Server& server, ServiceContext& ctx);

}  // namespace velmor::testservice
