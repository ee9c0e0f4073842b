// hash-list-bench FOLDER [none|page]
// Generates FOLDER/hash-file.json as the command does and prints the seconds
// it took to the command's answer. With "page" (the default) every progress
// event takes the road it takes in the launcher: through the shell's window
// target, as a bridge message into the page queue, which a GLib main loop on
// a second thread drains as the launcher's main loop does; with "none" the
// events go nowhere.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <glib.h>

#include "hashlist/hash_list_generator.h"
#include "shell/page_queue.h"
#include "shell/shell_core.h"

namespace {

using velmor::commands::json;

class NoWhere : public velmor::commands::EventTarget {
public:
    void emit(const std::string&, const json&) override {}
};

// The main loop's side, as the shell has it: a push wakes a GLib main loop
// with an idle source, which takes what is queued and writes the page's
// batch text (the shell then hands that to the web view).
class PageRoad {
public:
    PageRoad()
        : context_(g_main_context_new()),
          loop_(g_main_loop_new(context_, FALSE)),
          queue_([this] { wake(); }),
          thread_([this] {
              g_main_context_push_thread_default(context_);
              g_main_loop_run(loop_);
              g_main_context_pop_thread_default(context_);
          }) {}
    ~PageRoad() {
        g_main_context_invoke(
            context_,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    velmor::commands::EventTarget& target() { return window_; }

private:
    void wake() {
        GSource* idle = g_idle_source_new();
        g_source_set_callback(
            idle,
            [](gpointer self) -> gboolean {
                auto* road = static_cast<PageRoad*>(self);
                road->delivered_ +=
                    velmor::shell::batch_for_window(road->queue_.take(), velmor::shell::kMainWindowId).size();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
        g_source_attach(idle, context_);
        g_source_unref(idle);
    }
    GMainContext* context_;
    GMainLoop* loop_;
    velmor::shell::PageQueue queue_;
    velmor::shell::WindowTarget window_{queue_, velmor::shell::kMainWindowId};
    std::size_t delivered_ = 0;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: hash-list-bench FOLDER [none|page]\n");
        return 2;
    }
    const bool page = argc < 3 || std::strcmp(argv[2], "none") != 0;
    NoWhere nowhere;
    std::optional<PageRoad> road;
    if (page) road.emplace();
    velmor::commands::EventTarget& target = page ? road->target() : nowhere;
    const auto start = std::chrono::steady_clock::now();
    auto answer = velmor::hashlist::generate_hash_file(argv[1], "http://127.0.0.1:47803/VELMOR", target, start);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!answer) {
        std::fprintf(stderr, "%s\n", answer.error().c_str());
        return 1;
    }
    std::fprintf(stderr, "%s\n", answer.value().c_str());
    std::printf("%.6f\n", seconds);
    return 0;
}
