/*
 * Registers the login, set_auth_info and handle_logout commands. Their bodies capture the
 * protector and the game state by reference, so the table relies on Services living at least as
 * long as it does.
 */
#include "session/session_commands.h"

#include "session/auth_info.h"
#include "session/login.h"
#include "session/session_endpoints.h"

namespace velmor::session {

void register_session_commands(commands::CommandTable& table, services::Services& services) {
    using commands::Answer;
    using commands::CallContext;
    using commands::json;
    platform::DataProtector& protector = services.protector;

    table.add({.name = "login",
               .run = commands::RunOn::Pool,
               .args = {commands::text_arg("username"), commands::text_arg("password")},
               .body = [&protector](CallContext& c) -> Answer {
                   // The endpoints are read from the configuration on each call.
                   auto result = login(c.args.text("username"), c.args.text("password"), endpoints_from_config(),
                                       sign_in_limits(), protector);
                   // A failure returns its error text; a success returns the LoginResult text as a
                   // JSON string.
                   if (!result) return core::err(result.error());
                   return json(std::move(*result));
               }});
    table.add({.name = "set_auth_info",
               .run = commands::RunOn::Main,
               .args = {commands::text_arg("authKey"), commands::text_arg("userName"), commands::i32_arg("userNo"),
                        commands::text_arg("characterCount")},
               .body = [&protector](CallContext& c) -> Answer {
                   set_auth_info(protector, c.args.text("authKey"), c.args.text("userName"), c.args.i32("userNo"),
                                 c.args.text("characterCount"));
                   return json(nullptr);
               }});
    // Runs on the pool; handle_logout may wait on the launching flag's lock.
    table.add({.name = "handle_logout",
               .run = commands::RunOn::Pool,
               .args = {},
               .body = [&game = services.game](CallContext&) -> Answer {
                   handle_logout(game);
                   return json(nullptr);
               }});
}

}  // namespace velmor::session
