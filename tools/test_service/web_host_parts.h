#pragma once
// The web host side is put together from one registrar per feature, each in
// its own file: the hash list (web_host.cpp), the server list
// (web_host_serverlist.cpp), the news document and avatars (web_host_news.cpp).
#include "service_sides.h"

namespace velmor::testservice {

void register_web_host_hash_list(httplib::Server& server, ServiceContext& ctx);
void register_web_host_server_list(httplib::Server& server, ServiceContext& ctx);
void register_web_host_news(httplib::Server& server, ServiceContext& ctx);

// Sleeps up to `ms` in short steps; used by the scripted silent and slow
// answers so a stopping server is never held for long.
void pause_for(int ms);

}  // namespace velmor::testservice
