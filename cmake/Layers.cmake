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
# suppressions for third-party libraries (tests/support/TsanDefaults.cpp).
function(qm_test_sanitizer_defaults target)
  if(QM_TSAN)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/TsanDefaults.cpp)
  endif()
endfunction()
