# Per-user data protection.
target_sources(velmor_platform PRIVATE src/data_protection.cpp src/data_protection_key.cpp)
target_link_libraries(velmor_platform PRIVATE OpenSSL::Crypto)

# The user's base folders, by the XDG rule.
target_sources(velmor_platform PRIVATE src/user_folders.cpp)

# The process's limit on open descriptors.
target_sources(velmor_platform PRIVATE src/descriptor_limit.cpp)

# Message windows over Unix-domain sockets, and child processes. Threads is
# public: the headers hold locks.
target_sources(velmor_platform PRIVATE src/message_window.cpp src/msgwin_folder.cpp src/msgwin_io.cpp
  src/msgwin_serve.cpp src/process.cpp)
target_link_libraries(velmor_platform PUBLIC Threads::Threads)
