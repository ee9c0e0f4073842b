/*
 * Both loaders do nothing: no file is read and nothing is set.
 */
#include "app/env_file.h"
namespace velmor::app {
void load_env_file() {}
void load_env_file_from(const std::filesystem::path&) {}
}  // namespace velmor::app
