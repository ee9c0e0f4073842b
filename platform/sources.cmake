target_sources(velmor_platform PRIVATE src/placeholder.cpp)
