// The least WebKitGTK program that shows the launcher's page: every file of
// an asset folder read into memory, served through a custom scheme marked
// secure and CORS-enabled, index.html loaded in a frameless window of the
// launcher's size. The page gets a stand-in for the bridge whose calls all
// fail, so its scripts take their no-back-end paths instead of stopping.
//   startup-reference ASSET_FOLDER
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <webkit2/webkit2.h>

namespace {

namespace fs = std::filesystem;

// Filled once by load_assets before the main loop starts, and only read after that. serve streams
// straight out of these strings, so entries must not change while a response may still be read.
std::map<std::string, std::string> g_assets;  // path below the folder, with a leading slash

// The Content-Type is chosen by the last extension alone, compared case-sensitively. "/js/app.js"
// gives "text/javascript", while "/logo.PNG" or a name without an extension falls back to
// application/octet-stream.
const char* mime_for(const std::string& path) {
    static const std::map<std::string, const char*> types = {
        {".html", "text/html"},        {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
        {".json", "application/json"}, {".png", "image/png"},      {".svg", "image/svg+xml"},   {".jpg", "image/jpeg"},
        {".webp", "image/webp"},       {".ico", "image/x-icon"},   {".woff2", "font/woff2"},    {".woff", "font/woff"},
        {".ttf", "font/ttf"},
    };
    auto it = types.find(fs::path(path).extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// Each regular file is keyed by its path relative to root in generic form, with a slash in front.
// For example, root/js/app.js becomes "/js/app.js", the form in which
// webkit_uri_scheme_request_get_path gives a request's path.
void load_assets(const fs::path& root) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // Directories and other non-regular entries are skipped; is_regular_file follows symbolic
        // links, so a link to a file is read.
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        g_assets["/" + fs::relative(e.path(), root).generic_string()] = std::string(std::istreambuf_iterator<char>(in),
                                                                                    std::istreambuf_iterator<char>());
    }
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    auto it = g_assets.find(path);
    // A path not in the map is answered with /index.html, and the MIME type comes from the entry
    // actually served, so a request for /settings gets text/html.
    if (it == g_assets.end()) it = g_assets.find("/index.html");
    // g_bytes_new_static does not copy, so the stream reads directly from the map's string.
    GBytes* bytes = g_bytes_new_static(it->second.data(), it->second.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(it->second.size()), mime_for(it->first));
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Every call settles at once: invoke and open reject, listen resolves to a do-nothing unsubscribe
// function, message resolves, and the window object's close closes the page's window.
constexpr const char* kBridgeStandIn = R"(
window.velmor = {
  invoke: () => Promise.reject("no back end"),
  listen: () => Promise.resolve(() => {}),
  appWindow: { minimize() {}, close() { window.close(); } },
  message: () => Promise.resolve(),
  open: () => Promise.reject("no back end"),
};)";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: %s ASSET_FOLDER\n", argv[0]);
        return 2;
    }
    // gtk_init must run before any GTK or WebKit object is created.
    gtk_init(&argc, &argv);
    // The assets are read before the scheme is registered and the page requested, so serve never
    // sees a partly filled map.
    load_assets(argv[1]);

    // A context of its own keeps the scheme handler and the security flags limited to this view.
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "velmor", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Marked secure so pages from the scheme count as a secure context, and CORS-enabled so
    // scripts may request its resources across origins.
    webkit_security_manager_register_uri_scheme_as_secure(security, "velmor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmor");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Injected at document start into the top frame only, so the bridge object exists before any
    // of the page's own scripts run.
    WebKitUserScript* script = webkit_user_script_new(kBridgeStandIn, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    // web-context and user-content-manager are construct-only properties, so the view is built
    // with g_object_new.
    auto* view = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 1282, 759);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    // When load_mark.c is preloaded, this call goes through its wrapper, which connects
    // load-changed before forwarding. serve looks only at the path, so the host part of the URI
    // plays no part.
    webkit_web_view_load_uri(view, "velmor://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
