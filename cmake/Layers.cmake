# One static library per layer folder. A layer exports only its own folder as include path
# and links only the layers it stands on, so a unit that includes a header of a layer above
# or beside it does not compile. Adding a unit is adding its .h/.cpp pair to the folder.
function(qm_layer name)
  cmake_parse_arguments(L "" "DIR" "DEPS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/${L_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir})
  target_link_libraries(${name} PUBLIC ${L_DEPS} Threads::Threads)
  if(EXISTS ${CMAKE_SOURCE_DIR}/cmake/${name}.cmake)
    include(${CMAKE_SOURCE_DIR}/cmake/${name}.cmake)
  endif()
endfunction()

# Tests of one group: every .cpp in tests/<kind>/<group>/ becomes part of one GoogleTest
# binary, linked with the layers it tests (DEPS) and nothing else.
function(qm_test_group kind group)
  cmake_parse_arguments(T "" "" "DEPS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${kind}/${group}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${kind}_${group})
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  qm_test_sanitizer_defaults(${target})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${kind};${T_LABELS}" ENVIRONMENT "QM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# In the ThreadSanitizer build every test binary carries the sanitizer's settings and the
# report hook that drops races inside Firebird's own libraries (tests/support/
# TsanDefaults.cpp). That file is not instrumented: it runs inside the sanitizer's report.
function(qm_test_sanitizer_defaults target)
  if(QM_TSAN)
    set(defaults ${CMAKE_SOURCE_DIR}/tests/support/TsanDefaults.cpp)
    target_sources(${target} PRIVATE ${defaults})
    set_source_files_properties(${defaults} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -fno-sanitize=thread)
  endif()
endfunction()

# Tests of tests/integration/<group>/ against real Firebird databases (tests/support/
# DbFixture): cases named Tcp/* run over TCP against a test server that a CTest fixture
# starts on a free loopback port before them and stops after them; every other case of the
# binary (through the embedded engine, or with a server of its own) is registered without
# that fixture, so that no case is built and never run. QM_TEST_BINARY_DIR is the group's
# build folder.
#
# Under LeakSanitizer, the blocks Firebird's client library sets up once for the life of
# the process are not ours to judge (see tests/support/lsan.supp); leaks anywhere else,
# ours made inside a call from the library included, still fail the tests.
# Thread-local storage is not scanned: Firebird unloads its engine plugin, whose
# thread-local blocks LeakSanitizer would otherwise read after they are unmapped, and crash
# while looking for leaks. (One variable per property: discovered tests cannot take lists.)
function(qm_db_test_group group)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  set(target integration_${group})
  set(dir ${CMAKE_SOURCE_DIR}/tests/integration/${group})
  set(state ${CMAKE_CURRENT_BINARY_DIR}/fb-test-server)
  set(fixture fb_test_server_${group})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_executable(${target} ${sources} ${CMAKE_SOURCE_DIR}/tests/support/DbFixture.cpp)
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  qm_test_sanitizer_defaults(${target})
  target_compile_definitions(${target} PRIVATE QM_FB_TEST_SERVER_STATE="${state}"
    QM_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")

  add_test(NAME ${target}_server_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/fb-test-server start ${state})
  add_test(NAME ${target}_server_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/fb-test-server stop ${state})
  set_tests_properties(${target}_server_start PROPERTIES FIXTURES_SETUP ${fixture} LABELS integration)
  set_tests_properties(${target}_server_stop PROPERTIES FIXTURES_CLEANUP ${fixture} LABELS integration)

  set(properties LABELS integration ENVIRONMENT "QM_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:use_tls=0")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "-Tcp/*" PROPERTIES ${properties})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_FILTER "Tcp/*"
    PROPERTIES ${properties} FIXTURES_REQUIRED ${fixture})
endfunction()
