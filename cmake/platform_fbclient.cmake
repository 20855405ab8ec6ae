# Firebird's client library (its OO API, firebird/Interface.h). The same library hosts the
# embedded engine, which it loads as a plugin when a database is opened without a server.
target_link_libraries(${name} PUBLIC fbclient)

# The project's Firebird configuration folder, laid out now so that tests and benchmarks
# built here find it (scripts/fb-env lays out the same folder for the scripts). A build of
# the program alone (scripts/run, scripts/package) names no folder of the source tree: the
# program finds the installed one itself.
set(QM_FIREBIRD_DIR ${CMAKE_SOURCE_DIR}/.firebird)
execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fb-config ${QM_FIREBIRD_DIR} COMMAND_ERROR_IS_FATAL ANY)
if(QM_TESTS OR QM_BENCH)
  set_property(SOURCE ${CMAKE_SOURCE_DIR}/platform/fbclient/FbEnvironment.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS QM_FIREBIRD_DIR="${QM_FIREBIRD_DIR}")
endif()
