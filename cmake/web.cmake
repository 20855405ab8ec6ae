# zlib compresses response bodies; only the compression middleware's source includes it.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)
