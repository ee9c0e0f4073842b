/*
 * Registers the `generate_hash_file` command. It runs on the pool, loads the settings, builds the
 * hash list for the configured game folder against the configured file server, and answers the
 * summary as JSON or the first error.
 */
#include "hashlist/hash_list_commands.h"

#include <chrono>

#include "hashlist/hash_list_generator.h"
#include "settings/settings_file.h"
#include "velmorlib/config.h"

namespace velmor::hashlist {

void register_hash_list_commands(commands::CommandTable& table) {
    table.add({"generate_hash_file", commands::RunOn::Pool, {}, [](commands::CallContext& c) -> commands::Answer {
                   // Taken before the settings load, so the reported time includes reading them.
                   const auto started = std::chrono::steady_clock::now();
                   auto settings = settings::load_config();
                   if (!settings) return core::err(settings.error());
                   auto summary = generate_hash_file(settings->game_folder,
                                                     velmorlib::get_config_value("FILE_SERVER_URL"), c.window, started);
                   if (!summary) return core::err(summary.error());
                   return commands::json(*summary);
               }});
}

}  // namespace velmor::hashlist
