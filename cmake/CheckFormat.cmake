# Runs clang-format in check mode over the project's own C++ sources.
file(GLOB_RECURSE files
  "${SOURCE_DIR}/base/*.cpp" "${SOURCE_DIR}/base/*.h"
  "${SOURCE_DIR}/activity_files/*.cpp" "${SOURCE_DIR}/activity_files/*.h"
  "${SOURCE_DIR}/core/*.cpp" "${SOURCE_DIR}/core/*.h"
  "${SOURCE_DIR}/app/*.cpp" "${SOURCE_DIR}/app/*.h"
  "${SOURCE_DIR}/bench/*.cpp" "${SOURCE_DIR}/fuzz/*.cpp" "${SOURCE_DIR}/tools/*.cpp")
list(FILTER files EXCLUDE REGEX "/node_modules/")
if(NOT files)
  return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror ${files}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "Files are not clang-formatted (run clang-format -i on them):\n${err}")
endif()
