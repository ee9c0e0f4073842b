/*
 * Exercises the command table and dispatcher through a fixture holding three typed commands and a
 * four-thread pool. Each call dispatches an invocation whose resolver fulfils a promise and then
 * waits on its future, so one helper serves commands run on the caller's thread and on the pool.
 * The tests pin the exact rejection texts for unknown names, for missing, mistyped or out-of-range
 * arguments and for a missing window. They also pin the accepted edges of each argument kind and
 * where and when bodies run. Throwing bodies must end in exactly one rejection, and faulty
 * registrations in a refused status, while the table keeps serving.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "commands/command_table.h"
#include "test_support/null_app.h"
#include "test_support/recording_target.h"

namespace {

using velmor::commands::Answer;
using velmor::commands::CallContext;
using velmor::commands::Command;
using velmor::commands::CommandTable;
using velmor::commands::Dispatcher;
using velmor::commands::EventTarget;
using velmor::commands::Invocation;
using velmor::commands::json;
using velmor::commands::RunOn;

struct Fixture {
    // Members are built in declaration order, so `table` and `pool` exist before `dispatcher`
    // takes them; `body_thread` starts as a default id, which stands for no thread.
    Fixture() : pool(4), dispatcher(table, pool) {
        // Joins the two texts so an answer shows both values arrived under the right names.
        table.add(
            {"login",
             RunOn::Pool,
             {velmor::commands::text_arg("username"), velmor::commands::text_arg("password")},
             [](CallContext& c) -> Answer { return json(c.args.text("username") + ":" + c.args.text("password")); }});
        table.add({"set_auth_info",
                   RunOn::Main,
                   {velmor::commands::text_arg("authKey"), velmor::commands::i32_arg("userNo")},
                   [this](CallContext& c) -> Answer {
                       body_thread = std::this_thread::get_id();
                       return json(c.args.i32("userNo"));
                   }});
        table.add({"update_file", RunOn::Pool, {velmor::commands::u64_arg("totalFiles")}, [](CallContext& c) -> Answer {
                       return json(c.args.u64("totalFiles"));
                   }});
    }
    // Dispatches from `from` and waits for the answer.
    Answer call_from(const std::shared_ptr<EventTarget>& from, const std::string& name, json args) {
        // The promise outlives the call only because `f.get()` waits for the resolver; passing
        // nullptr as `from` gives a call without a calling window.
        std::promise<Answer> p;
        auto f = p.get_future();
        dispatcher.dispatch(Invocation{name, std::move(args), from, [&p](Answer a) { p.set_value(std::move(a)); }},
                            app);
        return f.get();
    }
    Answer call(const std::string& name, json args) { return call_from(window, name, std::move(args)); }
    CommandTable table;
    std::shared_ptr<EventTarget> window = std::make_shared<test_support::NullTarget>();
    test_support::NullApp app;
    core::TaskPool pool;
    Dispatcher dispatcher;
    std::thread::id body_thread;
};

// A resolved value is wrapped in angle brackets so it can never equal an expected error text.
std::string rejection(const Answer& a) { return a.ok() ? "<resolved " + a.value().dump() + ">" : a.error(); }

TEST(CommandTable, RejectionTexts) {
    Fixture f;
    struct Case {
        const char* name;
        json args;
        const char* text;
        bool windowless = false;
    } cases[] = {
        {"Login", json::object(), "command Login not found"},
        {"", json::object(), "command  not found"},
        {"login", json::object(),
         "invalid args `username` for command `login`: command login missing required key username"},
        {"login", json::array(),
         "invalid args `username` for command `login`: command login missing required key username"},
        {"login",
         {{"username", "u"}},
         "invalid args `password` for command `login`: command login missing required key password"},
        {"login",
         {{"username", 5}, {"password", "p"}},
         "invalid args `username` for command `login`: invalid type: integer `5`, expected a string"},
        {"set_auth_info",
         {{"authKey", "k"}, {"userNo", "123"}},
         "invalid args `userNo` for command `set_auth_info`: invalid type: string \"123\", expected i32"},
        {"set_auth_info",
         {{"authKey", "k"}, {"userNo", nullptr}},
         "invalid args `userNo` for command `set_auth_info`: invalid type: null, expected i32"},
        {"set_auth_info",
         {{"authKey", "k"}, {"userNo", 2147483648LL}},
         "invalid args `userNo` for command `set_auth_info`: invalid value: integer `2147483648`, expected i32"},
        {"set_auth_info",
         {{"authKey", "k"}, {"userNo", -2147483649LL}},
         "invalid args `userNo` for command `set_auth_info`: invalid value: integer `-2147483649`, expected i32"},
        {"set_auth_info",
         {{"authKey", "k"}, {"userNo", 1.5}},
         "invalid args `userNo` for command `set_auth_info`: invalid type: floating point `1.5`, expected i32"},
        {"set_auth_info",
         {{"authKey", "k"}, {"userNo", 5.0}},
         "invalid args `userNo` for command `set_auth_info`: invalid type: floating point `5.0`, expected i32"},
        {"set_auth_info",
         {{"authKey", true}, {"userNo", "bad too"}},
         "invalid args `authKey` for command `set_auth_info`: invalid type: boolean `true`, expected a string"},
        {"update_file",
         {{"totalFiles", -1}},
         "invalid args `totalFiles` for command `update_file`: invalid value: integer `-1`, expected u64"},
        {"update_file",
         {{"totalFiles", 2.5}},
         "invalid args `totalFiles` for command `update_file`: invalid type: floating point `2.5`, expected u64"},
        {"update_file",
         {{"totalFiles", json::array()}},
         "invalid args `totalFiles` for command `update_file`: invalid type: sequence, expected u64"},
        {"update_file",
         {{"totalFiles", json::object()}},
         "invalid args `totalFiles` for command `update_file`: invalid type: map, expected u64"},
        {"login", {{"username", "u"}, {"password", "p"}}, "command login was called without a calling window", true},
    };
    // The cases show that names match case-sensitively, an empty name leaves two spaces in the
    // text and array arguments count as missing every key. The first failing argument in
    // declaration order is reported even when a later one is also bad. i32 rejects 2147483648 and
    // -2147483649 as out of range, any floating value is refused even 5.0, and the missing window
    // is reported only once the arguments pass.
    for (auto& c : cases)
        EXPECT_EQ(rejection(f.call_from(c.windowless ? nullptr : f.window, c.name, c.args)), c.text)
            << c.name << " " << c.args.dump();
}

// The extremes of i32 (-2147483648, 2147483647) and of u64 (0, 18446744073709551615) are accepted,
// and an undeclared key such as `x` is ignored.
TEST(CommandTable, AcceptsTheEdgesOfEachKindAndIgnoresExtraKeys) {
    Fixture f;
    EXPECT_EQ(rejection(f.call("set_auth_info", {{"authKey", ""}, {"userNo", -2147483648LL}})),
              "<resolved -2147483648>");
    EXPECT_EQ(rejection(f.call("set_auth_info", {{"authKey", ""}, {"userNo", 2147483647}})), "<resolved 2147483647>");
    EXPECT_EQ(rejection(f.call("update_file", {{"totalFiles", 0}})), "<resolved 0>");
    // The u64 maximum is given as JSON text, as the page would send it.
    EXPECT_EQ(rejection(f.call("update_file", json::parse(R"({"totalFiles":18446744073709551615})"))),
              "<resolved 18446744073709551615>");
    EXPECT_EQ(rejection(f.call("login", {{"username", "a"}, {"password", "b"}, {"x", 1}})), "<resolved \"a:b\">");
}

TEST(CommandTable, SyncCommandsRunOnTheCallingThreadBeforeDispatchReturns) {
    Fixture f;
    bool answered = false;
    // `answered` is a plain bool read without any lock; that holds only because a RunOn::Main body
    // and its resolver run inside dispatch, on this thread.
    f.dispatcher.dispatch(Invocation{"set_auth_info",
                                     {{"authKey", "k"}, {"userNo", 7}},
                                     f.window,
                                     [&](const Answer& a) { answered = a.ok(); }},
                          f.app);
    EXPECT_TRUE(answered);
    EXPECT_EQ(f.body_thread, std::this_thread::get_id());
}

TEST(CommandTable, TwoAsyncCallsOfOneCommandRunAtOnce) {
    Fixture f;
    std::mutex mu;
    std::condition_variable cv;
    int inside = 0;
    // Registered after the fixture's three commands, which the table accepts as long as the name
    // is new.
    f.table.add({"wait_for_peer", RunOn::Pool, {}, [&](CallContext&) -> Answer {
                     std::unique_lock lk(mu);
                     ++inside;
                     cv.notify_all();
                     // Each call waits until the other is inside too: a queue that ran
                     // them one after another would never get here.
                     bool both = cv.wait_for(lk, std::chrono::seconds(20), [&] { return inside == 2; });
                     // A timed-out wait returns false here, so a dispatcher that ran the calls one
                     // by one fails the test instead of hanging it.
                     return json(both);
                 }});
    std::promise<Answer> p1, p2;
    f.dispatcher.dispatch(Invocation{"wait_for_peer", json::object(), f.window,
                                     [&](const Answer& a) { p1.set_value(a); }},
                          f.app);
    // Both calls are dispatched before either answer is awaited; waiting between them would leave
    // the first to time out alone.
    f.dispatcher.dispatch(Invocation{"wait_for_peer", json::object(), f.window,
                                     [&](const Answer& a) { p2.set_value(a); }},
                          f.app);
    EXPECT_EQ(p1.get_future().get().value(), json(true));
    EXPECT_EQ(p2.get_future().get().value(), json(true));
}

// A fault inside one body ends that call with a rejection, never the process;
// a table that would lose or half-hold a command is refused when it is built.
TEST(CommandTable, ThrowingBodiesAreRejectedAndFaultyEntriesRefused) {
    Fixture f;
    // Holds a resolver that escapes its body, to be called after the rejection.
    std::shared_ptr<velmor::commands::Resolver> kept;
    const struct {
        const char* name;
        RunOn run;
        std::function<Answer(CallContext&)> body;
        std::function<void(CallContext&, velmor::commands::Resolver)> deferred;
        const char* text;
    } throwing[] = {
        {"throws_on_main",
         RunOn::Main,
         [](CallContext&) -> Answer { throw std::runtime_error("disk on fire"); },
         {},
         "disk on fire"},
        {"throws_on_pool",
         RunOn::Pool,
         [](CallContext&) -> Answer { throw std::runtime_error("pool on fire"); },
         {},
         "pool on fire"},
        {"reads_undeclared",
         RunOn::Pool,
         [](CallContext& c) -> Answer { return json(c.args.text("usrename")); },
         {},
         "command reads_undeclared read the undeclared argument usrename"},
        {"throws_no_exception",
         RunOn::Main,
         [](CallContext&) -> Answer { throw 7; },
         {},
         "command throws_no_exception failed with an unknown exception"},
        {"deferred_throws",
         RunOn::Main,
         {},
         [&kept](CallContext&, velmor::commands::Resolver r) {
             // Keeps the resolver as a dialog would, then fails; the late
             // answer must not be a second one.
             kept = std::make_shared<velmor::commands::Resolver>(std::move(r));
             throw std::runtime_error("picker on fire");
         },
         "picker on fire"},
    };
    for (const auto& c : throwing) {
        // Every throwing command goes into one fixture, so later cases also show the table keeps
        // working after earlier faults.
        f.table.add({c.name, c.run, {}, c.body, c.deferred});
        int answers = 0;
        std::promise<Answer> p;
        f.dispatcher.dispatch(Invocation{c.name, json::object(), f.window,
                                         [&](Answer a) {
                                             // Counts every resolver call but fulfils the promise
                                             // only on the first, since a second set_value would
                                             // throw.
                                             if (++answers == 1) p.set_value(std::move(a));
                                         }},
                              f.app);
        // A std::runtime_error rejects with its message; `throw 7` and a read of the undeclared
        // `usrename` get texts of their own.
        EXPECT_EQ(rejection(p.get_future().get()), c.text) << c.name;
        // Only deferred_throws leaves a resolver behind; calling it late must not add a second
        // answer.
        if (kept) (*kept)(json("late"));
        EXPECT_EQ(answers, 1) << c.name;
        kept.reset();
    }
    // Throwing at call time is no registration fault, so the table's status stays ok.
    ASSERT_TRUE(f.table.status().ok()) << f.table.status().error();
    EXPECT_EQ(rejection(f.call("login", {{"username", "a"}, {"password", "b"}})), "<resolved \"a:b\">")
        << "the table still serves after the faults";

    const struct {
        const char* what;
        Command command;
        const char* text;
    } faulty[] = {
        {"a second login",
         {"login", RunOn::Pool, {}, [](CallContext&) -> Answer { return json("impostor"); }},
         "command login is registered twice"},
        {"no body",
         {"nothing_to_run", RunOn::Main, {}},
         "command nothing_to_run needs exactly one of a body and a deferred body"},
        {"both bodies",
         {"two_bodies",
          RunOn::Main,
          {},
          [](CallContext&) -> Answer { return json(1); },
          [](CallContext&, const velmor::commands::Resolver&) {}},
         "command two_bodies needs exactly one of a body and a deferred body"},
    };
    for (const auto& c : faulty) {
        // Each faulty entry goes into a fresh fixture, whose status then reflects that one entry
        // alone; the fixture already holds `login`, so adding it again is a duplicate.
        Fixture g;
        g.table.add(c.command);
        EXPECT_EQ(g.table.status().ok() ? "ok" : g.table.status().error(), c.text) << c.what;
        // The refused entry leaves the table as it was: `login` still answers "a:b", not
        // "impostor".
        EXPECT_EQ(rejection(g.call("login", {{"username", "a"}, {"password", "b"}})), "<resolved \"a:b\">")
            << c.what << ": the first command stays";
    }
}

}  // namespace
