# zlib compresses response bodies; only the compression middleware's source includes it.
find_package(ZLIB REQUIRED)
target_link_libraries(${name} PRIVATE ZLIB::ZLIB)

# The admin listener runs on Boost.Asio and Beast as well, built with exactly the listener's
# definitions: the same templates compiled under two settings in one program break the
# one-definition rule.
find_package(Boost 1.74 REQUIRED)
target_link_libraries(${name} PRIVATE Boost::headers)
target_compile_definitions(${name} PRIVATE BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
