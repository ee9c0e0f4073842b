/*
 * Answers each request on the app scheme from the asset table. The request path is percent-decoded
 * and looked up with serve(). A found asset goes back with status 200, its bytes and its MIME
 * type; a missing one gets a plain-text 404. register_asset_scheme passes the table as the
 * handler's user data and marks the scheme as secure and CORS-enabled on the context's security
 * manager.
 */
#include "shell/asset_scheme.h"

#include <string>

#include "shell/bridge_script.h"

namespace velmor::shell {

namespace {

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    // The table comes back from untyped user data: it is the one passed to register_asset_scheme,
    // used by reference.
    const auto& table = *static_cast<const appinfo::AssetTable*>(data);
    const char* raw = webkit_uri_scheme_request_get_path(request);
    // A missing path is looked up as empty, and so is one that fails to unescape; "a%20b.css" is
    // looked up as "a b.css".
    char* path = g_uri_unescape_string(raw ? raw : "", nullptr);
    auto asset = table.serve(path ? path : "");
    g_free(path);

    if (!asset) {
        static const char kBody[] = "Not Found";
        // The body is a static array, so the stream gets no free function; the length leaves out
        // the terminating NUL.
        GInputStream* stream = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
        WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof kBody - 1);
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
        webkit_uri_scheme_response_set_content_type(response, "text/plain");
        webkit_uri_scheme_request_finish_with_response(request, response);
        g_object_unref(response);
        g_object_unref(stream);
        return;
    }

    // The asset's bytes move into a heap string that the GBytes owns, and its free function
    // deletes the string when the last reference to the bytes goes.
    auto* bytes = new std::string(std::move(asset->bytes));
    GBytes* gbytes = g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream,
                                                                       static_cast<gint64>(g_bytes_get_size(gbytes)));
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Only this function's own references are dropped here, after the request has been finished.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(gbytes);
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const appinfo::AssetTable& table) {
    // No destroy notifier is given, so the context never frees the table; serve_request reads it
    // back as const.
    webkit_web_context_register_uri_scheme(context, kAppScheme, serve_request, const_cast<appinfo::AssetTable*>(&table),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace velmor::shell
