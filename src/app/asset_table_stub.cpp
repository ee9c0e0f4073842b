/*
 * Serves no assets: every lookup fails, every name gets the generic binary MIME type, and the
 * embedded table is empty.
 */
#include "app/asset_table.h"
namespace velmor::app {
std::optional<ServedAsset> AssetTable::serve(std::string_view) const { return std::nullopt; }
const AssetEntry* AssetTable::find(std::string_view) const { return nullptr; }
std::string mime_type_for(std::string_view) { return "application/octet-stream"; }
const AssetTableData& embedded_assets() {
    static const AssetTableData d{nullptr, 0, "", ""};
    return d;
}
}  // namespace velmor::app
