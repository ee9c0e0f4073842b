/*
 * Implements the argument checks, the command table and dispatch. A call is looked up by name and
 * refused if it has no calling window. It then runs either inline on the main thread or on the
 * pool. run_command reads the arguments in spec order and wraps the resolver so that it answers at
 * most once. Any exception thrown by a body becomes an error answer. The table keeps its first
 * registration refusal for status().
 */
#include "commands/command_table.h"

#include <limits>
#include <memory>
#include <mutex>

#include "core/json.h"

namespace velmor::commands {

ArgSpec text_arg(std::string key) {
    return {std::move(key), [](const json& v) -> std::optional<std::string> {
                if (v.is_string()) return std::nullopt;
                return core::invalid_type(v, "a string");
            }};
}

ArgSpec i32_arg(std::string key) {
    return {std::move(key), [](const json& v) -> std::optional<std::string> {
                // Non-negative JSON integers are held as unsigned, so both kinds are
                // range-checked: 2147483648 is out of range, -5 is accepted, and 5.0 or "5" is a
                // type error.
                if (v.is_number_unsigned()) {
                    if (v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                        return std::nullopt;
                    return core::invalid_value(v, "i32");
                }
                if (v.is_number_integer()) {
                    auto n = v.get<std::int64_t>();
                    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max())
                        return std::nullopt;
                    return core::invalid_value(v, "i32");
                }
                return core::invalid_type(v, "i32");
            }};
}

ArgSpec u64_arg(std::string key) {
    return {std::move(key), [](const json& v) -> std::optional<std::string> {
                if (v.is_number_unsigned()) return std::nullopt;
                if (v.is_number_integer())
                    return v.get<std::int64_t>() >= 0 ? std::nullopt : std::optional(core::invalid_value(v, "u64"));
                return core::invalid_type(v, "u64");
            }};
}

const json& Args::raw(const std::string& key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return v;
    throw UndeclaredArgument("command " + command_ + " read the undeclared argument " + key);
}

void CommandTable::add(Command command) {
    std::string problem;
    // A duplicate name is refused before the body check; a command with both bodies or neither is
    // refused as well.
    if (commands_.contains(command.name)) problem = "command " + command.name + " is registered twice";
    else if (static_cast<bool>(command.body) == static_cast<bool>(command.deferred))
        problem = "command " + command.name + " needs exactly one of a body and a deferred body";
    if (!problem.empty()) {
        if (refusal_.empty()) refusal_ = std::move(problem);
        return;
    }
    // The name is copied before the command is moved into the map as its value.
    std::string name = command.name;
    commands_.emplace(std::move(name), std::move(command));
}

core::Status CommandTable::status() const {
    if (!refusal_.empty()) return core::err(refusal_);
    return {};
}

const Command* CommandTable::find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

core::Result<Args> read_args(const Command& cmd, const Invocation& inv) {
    Args args(cmd.name);
    for (const auto& spec : cmd.args) {
        const std::string prefix = "invalid args `" + spec.key + "` for command `" + cmd.name + "`: ";
        // Arguments that are not a JSON object count as missing every key.
        if (!inv.args.is_object() || !inv.args.contains(spec.key))
            return core::err(prefix + "command " + cmd.name + " missing required key " + spec.key);
        const json& v = inv.args[spec.key];
        if (auto detail = spec.check(v)) return core::err(prefix + *detail);
        args.add(spec.key, v);
    }
    return args;
}

namespace {

// Lets a resolver be called once only, so that a deferred body that throws
// after handing its resolver on is still answered exactly once.
Resolver once(Resolver resolve) {
    struct Once {
        std::mutex mu;
        Resolver resolve;
    };
    auto shared = std::make_shared<Once>();
    shared->resolve = std::move(resolve);
    // The lock covers only the swap; the resolver runs outside it, and every later call finds it
    // empty and does nothing.
    return [shared](Answer answer) {
        Resolver r;
        {
            std::lock_guard lk(shared->mu);
            r = std::exchange(shared->resolve, nullptr);
        }
        if (r) r(std::move(answer));
    };
}

void run_command(const Command& cmd, Invocation& inv, AppHandle& app) {
    auto args = read_args(cmd, inv);
    if (!args) {
        inv.resolve(core::err(args.error()));
        return;
    }
    CallContext ctx{*args, *inv.window, app};
    // From here on the resolver answers once only: a deferred body may keep its copy, and an
    // exception thrown after it answered gives no second answer.
    Resolver resolve = once(std::move(inv.resolve));
    // An exception must end this call only, never the launcher: std::terminate
    // would close the window under the player.
    std::optional<Answer> answer;
    try {
        if (cmd.deferred) {
            cmd.deferred(ctx, resolve);
            // A deferred body answers through its resolver, so returning here leaves the answer to
            // it.
            return;
        }
        answer = cmd.body(ctx);
    } catch (const std::exception& e) {
        answer = core::err(e.what());
    } catch (...) {
        answer = core::err("command " + cmd.name + " failed with an unknown exception");
    }
    // The plain body and both catch branches each set answer, so it always holds a value here.
    resolve(std::move(*answer));
}

}  // namespace

void Dispatcher::dispatch(Invocation inv, AppHandle& app) {
    const Command* cmd = table_.find(inv.name);
    if (!cmd) {
        inv.resolve(core::err("command " + inv.name + " not found"));
        return;
    }
    if (!inv.window) {
        inv.resolve(core::err("command " + inv.name + " was called without a calling window"));
        return;
    }
    if (cmd->run == RunOn::Main) {
        run_command(*cmd, inv, app);
        return;
    }
    // The invocation moves into the task, but cmd points into the table's map, so the table must
    // outlive the task.
    pool_.spawn([cmd, inv = std::move(inv), &app]() mutable { run_command(*cmd, inv, app); });
}

}  // namespace velmor::commands
