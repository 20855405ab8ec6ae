# The HTTP listener runs on Boost.Asio and Beast (header-only in the packaged Boost).
find_package(Boost 1.74 REQUIRED)
target_link_libraries(${name} ${scope} Boost::headers)
target_compile_definitions(${name} ${scope} BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
