// The one queue to the page: answers and events keep the order in which they
// were queued, also across threads, and every call gets exactly one answer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "commands/command_table.h"
#include "core/task_pool.h"
#include "shell/bridge_protocol.h"
#include "shell/page_queue.h"
#include "shell/shell_core.h"
#include "test_support/hostile_json.h"

using namespace velmor;
using commands::json;
using shell::PageQueue;

namespace {

// Parses each queued message's JSON text so that tests can compare by field.
std::vector<json> parsed(const std::vector<shell::PageMessage>& batch) {
    std::vector<json> out;
    for (const auto& m : batch) out.push_back(json::parse(m.json));
    return out;
}

// emit queues the event for this target's window, so events share one ordered queue with answers.
// The chooser answers "no folder" at once.
class QueueTarget : public commands::AppHandle {
public:
    QueueTarget(PageQueue& q, int window) : q_(q), window_(window) {}
    void emit(const std::string& e, const json& p) override { q_.push(window_, shell::event_message(e, p)); }
    void run_on_main(std::function<void()> fn) override { fn(); }
    void pick_folder(const std::string&, const std::string&,
                     std::function<void(std::optional<std::string>)> d) override {
        d(std::nullopt);
    }

private:
    PageQueue& q_;
    int window_;
};

}  // namespace

// The wake runs on the first push after a take and not on later pushes, so three pushes wake once.
// A message pushed to kEveryWindow appears in every window's batch, in queue order.
// batch_for_window joins one window's messages into a JSON array.
TEST(PageQueue, WakesOncePerBatchAndKeepsOrder) {
    std::atomic<int> wakes = 0;
    PageQueue q([&] { ++wakes; });
    q.push(1, "1");
    q.push(shell::kEveryWindow, "2");
    q.push(2, "3");
    EXPECT_EQ(wakes, 1);
    auto batch = q.take();
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(shell::batch_for_window(batch, 1), "[1,2]");
    EXPECT_EQ(shell::batch_for_window(batch, 2), "[2,3]");
    q.push(1, "4");
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(shell::batch_for_window(q.take(), 1), "[4]");
}

TEST(PageQueue, AGroupKeepsItsPlaceAndWakesOnce) {
    std::atomic<int> wakes = 0;
    PageQueue q([&] { ++wakes; });
    // An empty group queues nothing and must not wake.
    q.push_all(1, {});
    EXPECT_EQ(wakes, 0) << "nothing queued, nothing to deliver";
    q.push(1, "1");
    // A group goes into the queue as one contiguous run between the single pushes around it. It
    // also wakes only once when it opens a new batch.
    q.push_all(1, {"2", "3"});
    q.push_all(2, {"4"});
    q.push(1, "5");
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(shell::batch_for_window(q.take(), 1), "[1,2,3,5]");
    q.push_all(1, {"6", "7"});
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(shell::batch_for_window(q.take(), 1), "[6,7]");

    // A window's group of events is the same messages, queued as one.
    shell::WindowTarget window(q, 1);
    const std::vector<json> payloads = {json{{"n", 1}}, json{{"n", 2}}};
    window.emit_all("e", payloads);
    EXPECT_EQ(wakes, 3);
    EXPECT_EQ(shell::batch_for_window(q.take(), 1),
              "[" + shell::event_message("e", payloads[0]) + "," + shell::event_message("e", payloads[1]) + "]");
}

TEST(PageQueue, AWakeGivenLateWakesOnceForWhatWasQueuedBefore) {
    std::atomic<int> wakes = 0;
    PageQueue q;
    q.push(1, "1");
    q.push(1, "2");
    // A wake set while messages are pending fires at once, and later pushes join that same batch
    // until take.
    q.set_wake([&] { ++wakes; });
    EXPECT_EQ(wakes, 1);
    q.push(1, "3");
    EXPECT_EQ(wakes, 1) << "still the same batch";
    EXPECT_EQ(shell::batch_for_window(q.take(), 1), "[1,2,3]");
    q.push(1, "4");
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(shell::batch_for_window(q.take(), 1), "[4]");
}

TEST(PageQueue, AsyncCommandsEventReachesThePageBeforeItsAnswer) {
    PageQueue q([] {});
    QueueTarget app(q, shell::kEveryWindow);
    auto window = std::make_shared<QueueTarget>(q, 1);
    commands::CommandTable table;
    // The pool command emits n progress events to the calling window, then "done" to the app, then
    // answers. Both targets push into the one queue.
    table.add({"emit_then_answer",
               commands::RunOn::Pool,
               {commands::u64_arg("call"), commands::u64_arg("n")},
               [](commands::CallContext& c) -> commands::Answer {
                   const std::uint64_t call = c.args.u64("call");
                   for (std::uint64_t i = 0; i < c.args.u64("n"); ++i)
                       c.window.emit("progress", json{{"call", call}, {"i", i}});
                   c.app.emit("done", json{{"call", call}});
                   return json("answer");
               }});
    core::TaskPool pool(4);
    commands::Dispatcher dispatcher(table, pool);

    constexpr int kCalls = 8;
    constexpr int kEvents = 50;
    std::vector<std::promise<void>> answered(kCalls);
    for (int id = 0; id < kCalls; ++id) {
        // Each call answers through its own resolver for window 1, with the loop index as its id.
        auto resolve = shell::make_resolver(q, 1, id);
        dispatcher.dispatch({"emit_then_answer",
                             {{"call", id}, {"n", kEvents}},
                             window,
                             [resolve, &answered, id](commands::Answer a) {
                                 resolve(std::move(a));
                                 answered[id].set_value();
                             }},
                            app);
    }
    // take runs only after all eight answers are queued, so the batch holds every message.
    for (auto& a : answered) a.get_future().wait();

    // Each call's own messages, in the order the page gets them: its
    // progress events in order, then "done", then its answer. The calls run
    // side by side, so only each call's own messages are compared.
    auto all = parsed(q.take());
    // Eight calls, each with 50 progress events, one "done" and one answer, make 416 messages.
    ASSERT_EQ(all.size(), kCalls * (kEvents + 2u));
    std::map<int, std::vector<std::string>> seen;
    for (const auto& m : all) {
        if (m["kind"] == "answer") {
            seen[m["id"].get<int>()].push_back("answer " + m["value"].get<std::string>());
        } else {
            const auto& p = m["payload"];
            seen[p["call"].get<int>()].push_back(m["event"].get<std::string>() +
                                                 (p.contains("i") ? " " + std::to_string(p["i"].get<int>()) : ""));
        }
    }
    std::vector<std::string> want;
    for (int i = 0; i < kEvents; ++i) want.push_back("progress " + std::to_string(i));
    want.push_back("done");
    want.push_back("answer answer");
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kCalls));
    for (const auto& [call, messages] : seen) EXPECT_EQ(messages, want) << "call " << call;
}

TEST(Resolver, FirstAnswerWinsAndADroppedCallIsRejected) {
    PageQueue q([] {});
    {
        // A resolver queues only its first answer, and the later error is dropped.
        auto r = shell::make_resolver(q, 1, 7);
        r(json(1));
        r(core::err("late"));
    }
    // Destroying a resolver that never answered queues a rejection with a fixed text, so the page
    // never waits forever.
    shell::make_resolver(q, 1, 8);  // dropped unanswered
    auto all = parsed(q.take());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], json::parse(R"({"kind":"answer","id":7,"ok":true,"value":1})"));
    EXPECT_EQ(all[1],
              json::parse(R"({"kind":"answer","id":8,"ok":false,"error":"the command ended without an answer"})"));
}

TEST(BridgeProtocol, RequestsNeedThisRunsToken) {
    // A token is 32 characters, and two draws differ. A request without args gets an empty object.
    const std::string token = shell::random_hex_token();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_NE(token, shell::random_hex_token());
    const std::string good = R"({"token":")" + token + R"(","kind":"invoke","id":3,"cmd":"login"})";
    auto req = shell::parse_request(good, token);
    ASSERT_TRUE(req) << req.error();
    EXPECT_EQ(req->kind, "invoke");
    EXPECT_EQ(req->id, 3u);
    EXPECT_EQ(req->body["args"], json::object());

    const std::vector<std::pair<std::string, std::string>> bad = {
        {"not json", "not a bridge message"},
        {"[1]", "not a bridge message"},
        {R"({"kind":"invoke","id":1,"cmd":"x"})", "bridge message without token"},
        {R"({"token":"0123456789abcdef0123456789abcdef","kind":"invoke","id":1,"cmd":"x"})",
         "bridge message with a wrong token"},
        {R"({"token":")" + token + R"(","kind":"invoke","id":-1,"cmd":"x"})", "bridge message without kind or id"},
        {R"({"token":")" + token + R"(","kind":"invoke","id":1,"cmd":5})", "invoke without a command name"},
    };
    // Only the start of each error is compared. The list covers text that is not an object, a
    // missing or wrong token, a negative id and a non-string command.
    for (const auto& [text, why] : bad) {
        auto r = shell::parse_request(text, token);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error().substr(0, why.size()), why) << text;
    }
}

// A page script can post any text: one nested past the bound, or cut by a
// NUL byte, is refused before anything of it is built or copied.
TEST(BridgeProtocol, DeepOrNulMessagesAreRefusedWhole) {
    const std::string token = shell::random_hex_token();
    const auto call = [&token](const std::string& value) {
        return R"({"token":")" + token + R"(","kind":"invoke","id":1,"cmd":"x","args":{"v":)" + value + "}}";
    };
    ASSERT_TRUE(shell::parse_request(call("1"), token));
    // hostile_documents builds variants of a valid call. Each must be refused with the
    // 22-character "not a bridge message: " prefix and must name its fault.
    for (const auto& doc : test_support::hostile_documents(call, call("1"))) {
        auto r = shell::parse_request(doc.text, token);
        ASSERT_FALSE(r) << doc.shape;
        EXPECT_EQ(r.error().substr(0, 22), "not a bridge message: ") << r.error();
        EXPECT_NE(r.error().find(doc.fault), std::string::npos) << r.error();
    }
}

TEST(BridgeProtocol, AnEventIsTheCompactMessageObject) {
    const std::vector<json> payloads = {json{{"current_file", "a/\xc3\xa9.dat"},
                                             {"progress", 100.0},
                                             {"processed_files", 4u}},
                                        json::array({"x", 1}), "text", nullptr, json::object()};
    // Whatever the payload's type, the event text equals the dump of an object holding exactly
    // kind, event and payload.
    for (const auto& p : payloads) {
        json m = {{"kind", "event"}, {"event", "hash_file_progress"}, {"payload", p}};
        EXPECT_EQ(shell::event_message("hash_file_progress", p), m.dump());
    }
}

TEST(BridgeProtocol, TextThatIsNotUtf8StillReachesThePage) {
    // The byte that is not UTF-8 becomes the replacement character's bytes, so the message still
    // parses.
    auto m = json::parse(shell::event_message("hash_file_progress", std::string("bad \xff name")));
    EXPECT_EQ(m["payload"], "bad \xEF\xBF\xBD name");
}

// The page's JSON.stringify writes a lone surrogate as an escape that a strict
// reader refuses; the request is read with U+FFFD in its place.
TEST(BridgeProtocol, ALoneSurrogateIsReadAsTheReplacementCharacter) {
    const std::string token = shell::random_hex_token();
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        const char* escaped;  // the text of a JSON string as the page writes it
        std::string read;
    } cases[] = {
        {R"(cut \ud83d)", "cut " + fffd},
        {R"(\ud83d\ude00 whole)", "\xF0\x9F\x98\x80 whole"},
        {R"(\uD83D\uDE00)", "\xF0\x9F\x98\x80"},
        {R"(\ude00 low first)", fffd + " low first"},
        {R"(\ud83d\ud83d\ude00)", fffd + "\xF0\x9F\x98\x80"},
        {R"(\ud83dx)", fffd + "x"},
        {R"(\ud83d\n)", fffd + "\n"},
        {R"(a\\ud83d)", R"(a\ud83d)"},
        {R"(a\\\ud83d)", "a\\" + fffd},
        {R"(\u00e9\u0041)",
         "\xC3\xA9"
         "A"},
    };
    // The same escaped text goes into the command name, an argument key and its value, and each
    // must read back the same way. A high surrogate followed by a low one joins into one
    // character. A lone surrogate of either kind becomes U+FFFD, and "\\\\" before "u" makes the
    // sequence plain text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        const std::string text = R"({"token":")" + token + R"(","kind":"invoke","id":9,"cmd":"x)" + c.escaped +
                                 R"(","args":{"k)" + c.escaped + R"(":")" + c.escaped + R"("}})";
        auto req = shell::parse_request(text, token);
        ASSERT_TRUE(req) << req.error();
        EXPECT_EQ(req->id, 9u);
        EXPECT_EQ(req->body["cmd"], "x" + c.read);
        EXPECT_EQ(req->body["args"], json({{"k" + c.read, c.read}}));
    }
}
