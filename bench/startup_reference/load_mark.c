// Preloaded into a WebKitGTK program: the first time a web view it loads
// reports WEBKIT_LOAD_FINISHED (after the page's load event), writes the
// wall-clock time in nanoseconds to the file named by VELMOR_LOAD_MARK.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <webkit2/webkit2.h>

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(view, G_CALLBACK(on_load_changed), NULL);
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const char* mark = getenv("VELMOR_LOAD_MARK");
    if (!mark) return;
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp", mark);
    FILE* f = fopen(tmp, "w");
    if (!f) return;
    fprintf(f, "%lld%09ld\n", (long long)now.tv_sec, now.tv_nsec);
    fclose(f);
    rename(tmp, mark);
}

void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
    static void (*real)(WebKitWebView*, const gchar*) = NULL;
    if (!real) real = (void (*)(WebKitWebView*, const gchar*))dlsym(RTLD_NEXT, "webkit_web_view_load_uri");
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    real(view, uri);
}
