# Writes the program's version header: the project's version, and the commit of the source
# tree when it is a git work tree. Run at every build; the header changes only with them.
# Usage: cmake -DVERSION=... -DSOURCE_DIR=... -DOUTPUT=... -P GatewayVersion.cmake
execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed)
  set(commit "")
endif()
set(text "#pragma once\n#define QM_VERSION \"${VERSION}\"\n#define QM_GIT_COMMIT \"${commit}\"\n")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT "${old}" STREQUAL "${text}")
  file(WRITE "${OUTPUT}" "${text}")
endif()
