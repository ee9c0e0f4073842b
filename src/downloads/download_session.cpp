/*
 * Without a client handle, each request is performed once on its own; either way it uses the run's
 * connection cache.
 */
#include "downloads/download_session.h"

namespace velmor::downloads {

DownloadSession::DownloadSession() {
    if (auto client = net::Client::make()) client_.emplace(std::move(*client));
}

core::Result<net::Answer> DownloadSession::perform(net::Request request, net::Sink& sink) {
    request.connections = &connections_;
    return client_ ? client_->perform(request, sink) : net::perform_once(request, sink);
}

}  // namespace velmor::downloads
