// The window "main": frameless, transparent, fixed size, centred, with the
// compiled-in icon, holding the one web view on the app scheme.
#include <filesystem>
#include <string>

#include "platform/user_folders.h"
#include "shell/asset_scheme.h"
#include "shell/bridge_script.h"
#include "shell/shell_core.h"

namespace velmor::shell {

namespace {

constexpr int kIconSide = 128;

WebKitWebContext* make_context(Shell& shell) {
    // Page storage (the stored session among it) persists per user.
    // GLib takes a relative XDG value as it stands, under whatever folder the
    // launcher was started from; the sealing key ignores it, as the XDG rule
    // asks, so both read the user's folders from the one place.
    const std::string& id = shell.context.bundle_identifier;
    const auto below = [&](const core::Result<std::filesystem::path>& base, const gchar* glib_base) {
        return ((base ? *base : std::filesystem::path(glib_base)) / id).string();
    };
    const std::string data_dir = below(platform::user_data_home(), g_get_user_data_dir());
    const std::string cache_dir = below(platform::user_cache_home(), g_get_user_cache_dir());
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                     "base-cache-directory", cache_dir.c_str(),
                                                                     nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    register_asset_scheme(context, shell.context.assets);
    return context;
}

bool is_app_uri(const char* uri) {
    const std::string origin = std::string(kAppOrigin) + "/";
    return uri && (g_str_has_prefix(uri, origin.c_str()) || g_str_has_prefix(uri, "about:"));
}

// The main frame stays on the app scheme; frames may show other sites, and
// new windows are never opened: the page's bridge script sends our own
// page's to the system browser through `open`, and any that reaches the view
// (from a frame's remote content) is ignored.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
        if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
            !is_app_uri(webkit_uri_request_get_uri(request))) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

void set_icon(Shell& shell) {
    if (!shell.context.icon_rgba || shell.context.icon_rgba_size != kIconSide * kIconSide * 4) return;
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(shell.context.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8, kIconSide,
                                               kIconSide, kIconSide * 4, nullptr, nullptr);
    gtk_window_set_icon(shell.window, icon);
    g_object_unref(icon);
}

}  // namespace

void create_main_window(Shell& shell) {
    const auto& w = shell.context.window;
    WebKitWebContext* context = make_context(shell);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    const std::string source = bridge_script(shell.token, shell.deliver_name);
    const std::string allow = std::string(kAppOrigin) + "/*";
    const gchar* allow_list[] = {allow.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    connect_bridge(shell, content);

    shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "is-controlled-by-automation",
                                              shell.options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    if (shell.options.automation)
        allow_automation(context, shell.view, shell.context.product_name, std::string(appinfo::kVersion));
    g_signal_connect(shell.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(shell.view, &clear);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    shell.window = GTK_WINDOW(window);
    gtk_widget_set_name(window, w.label.c_str());
    gtk_window_set_title(shell.window, w.title.c_str());
    gtk_window_set_decorated(shell.window, w.decorations);
    gtk_window_set_resizable(shell.window, w.resizable);
    gtk_window_set_position(shell.window, GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(shell.window, static_cast<int>(w.width), static_cast<int>(w.height));
    gtk_widget_set_size_request(GTK_WIDGET(shell.view), static_cast<int>(w.width), static_cast<int>(w.height));
    if (w.transparent) {
        gtk_widget_set_app_paintable(window, TRUE);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window)))
            gtk_widget_set_visual(window, rgba);
    }
    set_icon(shell);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(shell.view));
    // Closing the window ends the event loop; the process then exits with 0.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    webkit_web_view_load_uri(shell.view, (std::string(kAppOrigin) + "/" + w.url).c_str());
    if (w.visible) gtk_widget_show_all(window);
    if (w.focused) gtk_window_present(shell.window);
}

}  // namespace velmor::shell
