#pragma once
// The table of named commands the page may call: exact name lookup, argument
// reading by camelCase key in table order, sync commands on the calling
// (main) thread and async ones on the worker pool.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/invocation.h"
#include "core/task_pool.h"

namespace velmor::commands {

// Checks one argument's JSON value; on a mismatch returns the reader's
// description of it ("invalid type: string \"5\", expected i32").
using ArgCheck = std::function<std::optional<std::string>(const json&)>;

struct ArgSpec {
    std::string key;
    ArgCheck check;
};

ArgSpec text_arg(std::string key);
ArgSpec i32_arg(std::string key);
ArgSpec u64_arg(std::string key);

// The argument values of one call, checked against the command's specs.
class Args {
public:
    explicit Args(std::string command) : command_(std::move(command)) {}
    void add(std::string key, json value) { values_.emplace_back(std::move(key), std::move(value)); }
    // A key the command did not declare throws UndeclaredArgument, which the
    // dispatcher turns into the call's rejection.
    const json& raw(const std::string& key) const;
    std::string text(const std::string& key) const { return raw(key).get<std::string>(); }
    std::int32_t i32(const std::string& key) const { return raw(key).get<std::int32_t>(); }
    std::uint64_t u64(const std::string& key) const { return raw(key).get<std::uint64_t>(); }

private:
    std::string command_;
    std::vector<std::pair<std::string, json>> values_;
};

struct UndeclaredArgument : std::logic_error {
    using std::logic_error::logic_error;
};

struct CallContext {
    const Args& args;
    // The calling window, always there: the dispatcher refuses a call without
    // one. Lent for the body's run; a deferred body must not keep it.
    EventTarget& window;
    AppHandle& app;
};

enum class RunOn { Main, Pool };

struct Command {
    std::string name;
    RunOn run = RunOn::Pool;
    std::vector<ArgSpec> args;
    // Exactly one of the two: a body that answers when it returns, or one
    // that answers later through the resolver (for work that waits on the
    // user without holding a worker).
    std::function<Answer(CallContext&)> body = {};
    std::function<void(CallContext&, Resolver)> deferred = {};
};

class CommandTable {
public:
    // A second command of a name, or one without a body, is not added; the
    // first such refusal is kept for status().
    void add(Command command);
    const Command* find(const std::string& name) const;
    std::size_t size() const { return commands_.size(); }
    // Fails with the first refusal: a table that lost a command must not run.
    core::Status status() const;

private:
    std::map<std::string, Command, std::less<>> commands_;
    std::string refusal_;
};

// Runs invocations against a table on the application's pool.
class Dispatcher {
public:
    Dispatcher(const CommandTable& table, core::TaskPool& pool) : table_(table), pool_(pool) {}

    // Called on the main thread; returns at once for async commands. `app`
    // must outlive every command it starts.
    void dispatch(Invocation inv, AppHandle& app);

private:
    const CommandTable& table_;
    core::TaskPool& pool_;
};

// Reads the arguments of `inv` for `cmd`; the first failing key's text wins.
core::Result<Args> read_args(const Command& cmd, const Invocation& inv);

}  // namespace velmor::commands
