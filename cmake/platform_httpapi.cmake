# The HTTP listener runs on Boost.Asio and Beast (header-only in the packaged Boost). Only
# the listener's sources see Boost: its headers expose none of it.
find_package(Boost 1.74 REQUIRED)
target_link_libraries(${name} PRIVATE Boost::headers)
target_compile_definitions(${name} PRIVATE BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
