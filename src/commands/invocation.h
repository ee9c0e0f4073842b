#pragma once
// What the shell hands the command table for one call from the page, and what
// commands may use of the shell: event targets, the main loop, the dialog.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace velmor::commands {

using json = nlohmann::ordered_json;
using Answer = core::Result<json>;
// Thread-safe; called exactly once per invocation.
using Resolver = std::function<void(Answer)>;

// Something events can be sent to: one window, or every window.
class EventTarget {
public:
    virtual ~EventTarget() = default;
    // Thread-safe and never blocks the caller; events and answers reach the
    // page in the order they were queued.
    virtual void emit(const std::string& event, const json& payload) = 0;
    // Events of one name in the given order, as if emitted one by one; a
    // target may hand them on together (the page is then woken once for all).
    virtual void emit_all(const std::string& event, const std::vector<json>& payloads) {
        for (const json& payload : payloads) emit(event, payload);
    }
};

// The application as commands see it. Emitting through it reaches all windows.
class AppHandle : public EventTarget {
public:
    // Runs the function on the main thread (the GTK main loop).
    virtual void run_on_main(std::function<void()> fn) = 0;
    // Shows the native folder chooser without blocking the main loop; calls
    // `done` from the main thread with the chosen folder's path bytes, or
    // nothing when the user cancelled or the dialog failed.
    virtual void pick_folder(const std::string& title, const std::string& start_folder,
                             std::function<void(std::optional<std::string>)> done) = 0;
};

struct Invocation {
    std::string name;
    json args;
    std::shared_ptr<EventTarget> window;  // the calling window; a call without one is refused
    Resolver resolve;
};

}  // namespace velmor::commands
