#pragma once
#include <webkit2/webkit2.h>

#include "appinfo/asset_table.h"

namespace velmor::shell {

// Serves the asset table on the app scheme, registered as secure and
// CORS-enabled so the page may fetch from the service hosts and frame them.
// `table` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const appinfo::AssetTable& table);

}  // namespace velmor::shell
