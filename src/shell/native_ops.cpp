// Native dialogs, link opening and window moves asked for by the page. Under
// automation the dialogs are not shown and links not opened: both are
// recorded for the test and answered at once.
#include <memory>
#include <optional>

#include "shell/shell_core.h"

namespace velmor::shell {

namespace {

// Any type other than "error" or "warning", the empty one included, shows an info dialog.
GtkMessageType message_type(const std::string& type) {
    if (type == "error") return GTK_MESSAGE_ERROR;
    if (type == "warning") return GTK_MESSAGE_WARNING;
    return GTK_MESSAGE_INFO;
}

}  // namespace

void show_message(Shell& shell, const std::string& text, const std::string& title, const std::string& type,
                  commands::Resolver resolve) {
    // Under automation no dialog is shown: the message is recorded and answered at once.
    if (shell.options.automation) {
        shell.record.add({{"kind", "message"}, {"text", text}, {"title", title}, {"type", type}});
        resolve(commands::json());
        return;
    }
    // The "%s" format shows a '%' in the page's text literally.
    GtkWidget* dialog = gtk_message_dialog_new(shell.window,
                                               GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               message_type(type), GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The resolver moves to the heap, and the destroy notifier deletes it once the handler is
    // disconnected; the page is answered only when the dialog sends a response.
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer p) {
            gtk_widget_destroy(GTK_WIDGET(d));
            (*static_cast<commands::Resolver*>(p))(commands::json());
        }),
        new commands::Resolver(std::move(resolve)),
        [](gpointer p, GClosure*) { delete static_cast<commands::Resolver*>(p); }, GConnectFlags(0));
    gtk_widget_show(dialog);
}

void open_url(Shell& shell, const std::string& url, commands::Resolver resolve) {
    // The scope check runs before the automation branch, so it applies under automation too; with
    // no scope set, every URL is refused.
    if (!shell.context.url_open_scope || !shell.context.url_open_scope->allows(url)) {
        resolve(core::err("Refused to open the URL: it is outside the allowed scope"));
        return;
    }
    if (shell.options.automation) {
        shell.record.add({{"kind", "open"}, {"url", url}});
        resolve(commands::json());
        return;
    }
    // The launch is asynchronous: the resolver goes to the heap, and the callback takes it into a
    // unique_ptr so that it is freed on both paths.
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer p) {
            std::unique_ptr<commands::Resolver> resolve(static_cast<commands::Resolver*>(p));
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                (*resolve)(commands::json());
                return;
            }
            // A failed launch may still leave error null, in which case this fixed reason is used.
            std::string reason = error ? error->message : "no handler answered";
            g_clear_error(&error);
            (*resolve)(core::err("Failed to open the URL: " + reason));
        },
        new commands::Resolver(std::move(resolve)));
}

void start_dragging(Shell& shell) {
    // The drag starts at the pointer's current position on the window's display, with button 1, so
    // the window follows the pointer.
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(shell.window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(shell.window, 1, x, y, GDK_CURRENT_TIME);
}

void toggle_maximize(Shell& shell) {
    if (gtk_window_is_maximized(shell.window)) gtk_window_unmaximize(shell.window);
    else gtk_window_maximize(shell.window);
}

void pick_folder(Shell& shell, const std::string& title, const std::string& start_folder,
                 std::function<void(std::optional<std::string>)> done) {
    using Done = std::function<void(std::optional<std::string>)>;
    // Under automation no chooser is shown: the folder from the options is answered, or nullopt,
    // as if cancelled, when none was given.
    if (shell.options.automation) {
        std::optional<std::string> answer;
        if (!shell.options.automation_folder.empty()) answer = shell.options.automation_folder;
        done(std::move(answer));
        return;
    }
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), shell.window,
                                                                GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr,
                                                                nullptr);
    // An empty start folder leaves the chooser's own default.
    if (!start_folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start_folder.c_str());
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
            std::optional<std::string> chosen;
            // Cancel or any other response answers nullopt, and so does an accept that yields no
            // filename.
            if (response == GTK_RESPONSE_ACCEPT) {
                if (gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                    chosen = std::string(path);
                    g_free(path);
                }
            }
            (*static_cast<Done*>(p))(std::move(chosen));
            // The native chooser is no widget, so the reference from gtk_file_chooser_native_new
            // is dropped here, once the answer is given.
            g_object_unref(d);
        }),
        new Done(std::move(done)), [](gpointer p, GClosure*) { delete static_cast<Done*>(p); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace velmor::shell
