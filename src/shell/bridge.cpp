// Messages from the page's bridge script. Every frame can post to the
// handler, so a message counts only when it carries this run's token (held by
// the top-frame script alone) and the view shows the app's own page.
#include <string>

#include "shell/bridge_protocol.h"
#include "shell/bridge_script.h"
#include "shell/shell_core.h"

namespace velmor::shell {

namespace {

void refuse(Shell& shell, const std::string& reason) { shell.record.add({{"kind", "refused"}, {"reason", reason}}); }

void handle(Shell& shell, const BridgeRequest& req) {
    auto resolve = make_resolver(shell.queue, kMainWindowId, req.id);
    const auto& body = req.body;
    auto text_of = [&](const char* key) {
        auto it = body.find(key);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (req.kind == "invoke") {
        shell.dispatcher.dispatch(commands::Invocation{body["cmd"].get<std::string>(), body["args"], shell.main_target,
                                                       std::move(resolve)},
                                  shell.app);
    } else if (req.kind == "minimize") {
        gtk_window_iconify(shell.window);
        resolve(commands::json());
    } else if (req.kind == "close") {
        resolve(commands::json());
        gtk_window_close(shell.window);
    } else if (req.kind == "startDragging") {
        start_dragging(shell);
        resolve(commands::json());
    } else if (req.kind == "toggleMaximize") {
        toggle_maximize(shell);
        resolve(commands::json());
    } else if (req.kind == "message") {
        show_message(shell, text_of("text"), text_of("title"), text_of("type"), std::move(resolve));
    } else if (req.kind == "open") {
        open_url(shell, text_of("url"), std::move(resolve));
    } else {
        resolve(core::err("unknown bridge request " + req.kind));
    }
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    Shell& shell = *static_cast<Shell*>(data);
    const std::string app_prefix = std::string(kAppOrigin) + "/";
    const char* uri = webkit_web_view_get_uri(shell.view);
    if (!uri || !g_str_has_prefix(uri, app_prefix.c_str())) {
        refuse(shell, "the view does not show the app's page");
        return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) {
        refuse(shell, "not a bridge message");
        return;
    }
    gchar* text = jsc_value_to_string(value);
    auto req = parse_request(text ? text : "", shell.token);
    g_free(text);
    if (!req) {
        refuse(shell, req.error());
        return;
    }
    handle(shell, *req);
}

}  // namespace

void connect_bridge(Shell& shell, WebKitUserContentManager* content) {
    g_signal_connect(content, (std::string("script-message-received::") + kMessageHandler).c_str(),
                     G_CALLBACK(on_script_message), &shell);
    webkit_user_content_manager_register_script_message_handler(content, kMessageHandler);
}

namespace {

void on_batch_run(GObject* view, GAsyncResult* result, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
        g_object_unref(value);
    g_clear_error(&error);
    shell.batch_in_page = false;
    deliver_queued(shell);
}

}  // namespace

// Scripts sent to the web process queue up there without bound and ahead of
// everything else it is asked, WebDriver's scripts included: a back end that
// emits faster than the page runs its scripts would bury it. With one batch
// in the page at a time, a busy page gets fewer, larger batches instead. The
// queue stays woken until it is taken, so nothing pushed meanwhile is missed.
void deliver_queued(Shell& shell) {
    if (shell.batch_in_page) return;
    auto batch = shell.queue.take();
    if (batch.empty() || !shell.view) return;
    // Only the app's page holds the delivery function; anything else drops
    // the batch like a page without listeners.
    const std::string script = "(window[\"" + shell.deliver_name + "\"]||(()=>{}))(" +
                               batch_for_window(batch, kMainWindowId) + ");";
    shell.batch_in_page = true;
    webkit_web_view_evaluate_javascript(shell.view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, on_batch_run, &shell);
}

}  // namespace velmor::shell
