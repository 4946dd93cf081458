# Helpers shared by every layer's CMakeLists.

set_property(GLOBAL PROPERTY KORVALT_QT_FREE_TARGETS "")
set_property(GLOBAL PROPERTY KORVALT_SANITIZED_TARGETS "")
set_property(GLOBAL PROPERTY KORVALT_SANITIZED_LABELS "")

# korvalt_run_under_sanitizers(TARGET LABEL): the test command runs TARGET's tests, labelled
# LABEL, in its sanitizer build instead of in Release.
function(korvalt_run_under_sanitizers target label)
  set_property(GLOBAL APPEND PROPERTY KORVALT_SANITIZED_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY KORVALT_SANITIZED_LABELS ${label})
endfunction()

# korvalt_all_targets(DIR OUT): every target defined in DIR and the folders below it.
function(korvalt_all_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    korvalt_all_targets(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# GCC 12 reports false -Wrestrict, -Wstringop-overflow/-overread and -Warray-bounds overlaps in inlined
# std::string and std::vector code at -O2 and -O3 (more of them once precompiled headers and unity
# batches change what gets inlined), which -Werror would turn into a failed build; the warnings
# find nothing real in this code base, and the sanitizer build checks bounds at run time.
set(KORVALT_WARNINGS -Wall -Wextra -Wpedantic -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds>)

# The heavy headers nearly every file includes, parsed once per target instead of once per file.
set(KORVALT_PCH_HEADERS <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory>
    <optional> <string> <string_view> <utility> <vector> <nlohmann/json.hpp>)
set(KORVALT_TEST_PCH_HEADERS ${KORVALT_PCH_HEADERS} <gtest/gtest.h> <gmock/gmock.h>)
# Qt targets without the widgets (the network and file adapters' support code).
set(KORVALT_QT_CORE_PCH_HEADERS ${KORVALT_PCH_HEADERS} <QtCore/QObject> <QtCore/QString>)
# The Qt Widgets headers most widget files include. The whole module would be a 320 MB header image
# that every file of the target maps before it compiles; on the virtual machines CI runs on, that
# mapping costs more system time than parsing these few headers saves.
set(KORVALT_QT_WIDGETS_PCH_HEADERS <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton>
    <QtWidgets/QBoxLayout> <QtWidgets/QScrollArea> <QtWidgets/QLineEdit> <QtWidgets/QCheckBox>
    <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QImage> <QtGui/QMouseEvent> <QtCore/QString>)
set(KORVALT_QT_PCH_HEADERS ${KORVALT_PCH_HEADERS} ${KORVALT_QT_WIDGETS_PCH_HEADERS})
set(KORVALT_QT_TEST_PCH_HEADERS ${KORVALT_TEST_PCH_HEADERS} ${KORVALT_QT_WIDGETS_PCH_HEADERS}
    <QtTest/QTest>)

# korvalt_add_library(NAME SOURCES_DIR <dir> INCLUDE_DIR <dir> [QT_FREE] [DEPS ...])
# Every .cpp below the SOURCES_DIR folders, except those under a tests or qt folder, becomes part
# of the target.
function(korvalt_add_library name)
  cmake_parse_arguments(ARG "QT_FREE" "" "SOURCES_DIR;INCLUDE_DIR;DEPS" ${ARGN})
  set(sources "")
  foreach(dir IN LISTS ARG_SOURCES_DIR)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp")
    list(APPEND sources ${found})
  endforeach()
  # Tests and Qt adapters have targets of their own.
  list(FILTER sources EXCLUDE REGEX "/(tests|qt)/")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIR})
    target_compile_options(${name} PRIVATE ${KORVALT_WARNINGS})
    target_precompile_headers(${name} PRIVATE ${KORVALT_PCH_HEADERS})
    # Compiled in batches of a few files: each batch instantiates and optimises the shared
    # templates once. A name private to one file (anonymous namespace) must therefore not repeat
    # another file's of the same layer.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
    if(ARG_DEPS)
      target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    endif()
  else()
    # A layer whose first sources have not arrived yet.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
  endif()
  if(ARG_QT_FREE)
    set_property(GLOBAL APPEND PROPERTY KORVALT_QT_FREE_TARGETS ${name})
  endif()
endfunction()

# korvalt_add_tests(NAME LABEL DIR DEPS ...): one GoogleTest executable of every .cpp in DIR.
# Toolkit-free tests, and Qt ones marked SANITIZED, run in the test command's sanitizer build.
function(korvalt_add_tests name)
  if(NOT KORVALT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT_FREE;SANITIZED" "LABEL;DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  # Test code is mostly GoogleTest's macros, which take twice as long to compile at -O2 as at -O1
  # and run no faster for it; the code under test keeps its own flags in its libraries.
  target_compile_options(${name} PRIVATE ${KORVALT_WARNINGS} $<$<CONFIG:Release>:-O1>)
  list(LENGTH sources source_count)
  if(ARG_QT_FREE OR source_count LESS 5)
    target_precompile_headers(${name} PRIVATE ${KORVALT_TEST_PCH_HEADERS})
  else()
    target_precompile_headers(${name} PRIVATE ${KORVALT_QT_TEST_PCH_HEADERS})
  endif()
  # Each test file parses GoogleTest and the project headers and instantiates the same matchers
  # and printers; batches of eight do that once per batch, which halves the tests' compile time.
  # As in the libraries, a file-local name (anonymous namespace, fixture) in one test folder must
  # not repeat another file's there; the CTest check unity_names reports any that share a batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KORVALT_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
    KORVALT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KORVALT_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
  # Listed when CTest starts rather than by running every executable at build time. A
  # parameterised case is named by its suite's name generator alone: the value GoogleTest would
  # print after it is, for a struct without a printer, its raw bytes, pointers included, which
  # change from run to run and cannot be selected with -R.
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  if(ARG_QT_FREE)
    set_property(GLOBAL APPEND PROPERTY KORVALT_QT_FREE_TARGETS ${name})
  endif()
  if(ARG_QT_FREE OR ARG_SANITIZED)
    korvalt_run_under_sanitizers(${name} ${ARG_LABEL})
  endif()
endfunction()

function(_korvalt_collect_links target out_var)
  set(seen ${${out_var}})
  if(NOT TARGET ${target})
    set(${out_var} ${seen} PARENT_SCOPE)
    return()
  endif()
  get_target_property(aliased ${target} ALIASED_TARGET)
  if(aliased)
    set(target ${aliased})
  endif()
  set(links "")
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND links ${iface})
  endif()
  foreach(lib IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
    if(lib IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lib})
    _korvalt_collect_links(${lib} seen)
  endforeach()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configure when a target declared toolkit-free reaches Qt.
function(korvalt_check_qt_free)
  get_property(targets GLOBAL PROPERTY KORVALT_QT_FREE_TARGETS)
  foreach(t IN LISTS targets)
    set(all "")
    _korvalt_collect_links(${t} all)
    foreach(lib IN LISTS all)
      if(lib MATCHES "^Qt[0-9]*::|^Qt[0-9]*(Core|Gui|Widgets|Network)|qt6?keychain")
        message(FATAL_ERROR "Target ${t} must stay toolkit-free but links ${lib}")
      endif()
    endforeach()
  endforeach()
endfunction()
