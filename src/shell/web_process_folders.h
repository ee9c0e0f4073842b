#pragma once
// The web process and the libraries in it (the graphics driver's shader
// cache, the font cache) read the user's XDG folders from the environment
// themselves: a relative value would put their files under whatever folder
// the launcher was started from, where the launcher's own rule ignores it.

namespace velmor::shell {

// Gives each XDG base folder that is set to a relative path the absolute
// folder the launcher uses in its place (a relative XDG_RUNTIME_DIR, which
// has none, is removed), so every process of the window agrees. It changes
// the environment: call it before any thread starts.
void hand_user_folders_to_web_process();

}  // namespace velmor::shell
