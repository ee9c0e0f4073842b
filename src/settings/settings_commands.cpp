/*
 * Registers the commands the page calls for the settings file; each body reads the search folders
 * anew and turns a Status or Result into an answer of JSON null, the text, or the error text.
 */
#include "settings/settings_commands.h"

#include "core/log.h"
#include "settings/folder_picker.h"
#include "settings/settings_file.h"

namespace velmor::settings {
namespace {

using commands::Answer;
using commands::CallContext;
using commands::json;
using commands::RunOn;

// A successful save answers JSON null, so the page gets no value back.
Answer null_or_error(const core::Status& st) {
    if (!st) return core::err(st.error());
    return json(nullptr);
}

Answer text_or_error(const core::Result<std::string>& text) {
    if (!text) return core::err(text.error());
    return json(*text);
}

}  // namespace

core::Status save_game_path_to_config(const SearchFolders& folders, const std::string& path) {
    return save_config_value(folders, "path", path);
}

core::Result<std::string> get_game_path_from_config(const SearchFolders& folders) {
    // When no settings file is found, this read creates the default one under the working folder
    // and answers the empty text.
    return read_or_create_game_path(folders);
}

core::Status save_language_to_config(const SearchFolders& folders, const std::string& language) {
    core::log::info(core::log::kLauncherTarget, "Attempting to save language " + language + " to config file");
    // On failure the error is returned unchanged and the success line is not logged.
    if (auto st = save_config_value(folders, "lang", language); !st) return st;
    core::log::info(core::log::kLauncherTarget, "Language successfully saved to config");
    return {};
}

core::Result<std::string> get_language_from_config(const SearchFolders& folders) {
    core::log::info(core::log::kLauncherTarget, "Attempting to read language from config file");
    // The language comes from a full load, so a missing path key fails this read too.
    auto settings = load_config(folders);
    if (!settings) return core::err(settings.error());
    core::log::info(core::log::kLauncherTarget, "Language read from config: " + settings->language);
    return settings->language;
}

void register_settings_commands(commands::CommandTable& table) {
    // Each call builds SearchFolders::current(), so a change of working folder counts from the
    // next command on.
    table.add({"save_game_path_to_config", RunOn::Main, {commands::text_arg("path")}, [](CallContext& c) -> Answer {
                   return null_or_error(save_game_path_to_config(SearchFolders::current(), c.args.text("path")));
               }});
    table.add({"get_game_path_from_config", RunOn::Main, {}, [](CallContext&) -> Answer {
                   return text_or_error(get_game_path_from_config(SearchFolders::current()));
               }});
    table.add({"save_language_to_config", RunOn::Main, {commands::text_arg("language")}, [](CallContext& c) -> Answer {
                   return null_or_error(save_language_to_config(SearchFolders::current(), c.args.text("language")));
               }});
    table.add({"get_language_from_config", RunOn::Main, {}, [](CallContext&) -> Answer {
                   return text_or_error(get_language_from_config(SearchFolders::current()));
               }});
    // Unlike the four above, the folder picker answers later, from the chooser's callback.
    table.add(folder_picker_command());
}

}  // namespace velmor::settings
