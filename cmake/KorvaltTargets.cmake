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

# Test code is mostly GoogleTest's macros, which take twice as long to compile at -O2 as at -O1
# and run no faster for it: the test files compile at -O1 in Release and at -O0 under the
# sanitizers, where instrumenting the macros' many small objects at -O1 costs most of the build.
# The code under test keeps its own flags in its libraries. Under the sanitizers the test files
# keep both sanitizers, though UndefinedBehaviorSanitizer's checks of the macros' arithmetic and
# casts cost time: a test file and a library that use the same template or inline function of a
# header each compile a copy of it, the linker keeps one of them for both (the test file's, as it
# comes first), and a copy compiled without the checks would leave the library's calls unchecked.
if(KORVALT_SANITIZE)
  set(KORVALT_TEST_OPTIMIZATION -O0)
else()
  set(KORVALT_TEST_OPTIMIZATION $<$<CONFIG:Release>:-O1>)
endif()

# Test executables link without position independence: CTest starts one process per test, and
# under the sanitizers a test executable's millions of relocations cost each start a third of a
# second before the test runs. The program itself keeps the system's position-independent default.
set(KORVALT_TEST_LINK_OPTIONS -no-pie)

# korvalt_precompile_headers(TARGET SET): TARGET compiles with the precompiled headers of SET:
# LIB (KORVALT_PCH_HEADERS), QT_CORE, QT (the widget targets), TEST or QT_TEST (the test code).
# With GCC every target of a set but QT_TEST shares one precompiled header, built once per build
# folder by the set's own small target korvalt_pch_<set> with the flags its users have: each one
# took 15 to 45 CPU-seconds to build and as long again for ccache to store. GCC takes a shared
# header only where its user has the same code generation flags (Qt adds -fPIC to its users, so
# TEST serves the toolkit-free tests only) and defines the macros the headers test as the set's
# target did (QtTest's QT_*_LIB and QT_TESTCASE_SOURCEDIR, which names the target's own folder,
# keep QT_TEST per target); one that differs fails the build (-Winvalid-pch under -Werror), never
# slows it silently. Other compilers (clang for the fuzz targets) check the macros of the command
# line more strictly: there each target keeps its own.
function(korvalt_precompile_headers target set)
  if(set STREQUAL "LIB")
    set(headers ${KORVALT_PCH_HEADERS})
  else()
    set(headers ${KORVALT_${set}_PCH_HEADERS})
  endif()
  if(set STREQUAL "QT_TEST" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_precompile_headers(${target} PRIVATE ${headers})
    return()
  endif()
  string(TOLOWER "korvalt_pch_${set}" donor)
  if(NOT TARGET ${donor})
    set(source ${PROJECT_BINARY_DIR}/korvalt_pch_donor.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// The source of the targets that hold the shared precompiled headers.\n")
    endif()
    add_library(${donor} OBJECT EXCLUDE_FROM_ALL ${source})
    target_compile_options(${donor} PRIVATE ${KORVALT_WARNINGS})
    # The include folders and the macros the headers test (gtest's GTEST_*) of the set's users.
    set(libs nlohmann_json::nlohmann_json)
    if(set STREQUAL "QT_CORE")
      list(APPEND libs Qt6::Core)
    elseif(set STREQUAL "QT")
      list(APPEND libs Qt6::Widgets)
    elseif(set STREQUAL "TEST")
      list(APPEND libs GTest::gtest GTest::gmock)
      target_compile_options(${donor} PRIVATE ${KORVALT_TEST_OPTIMIZATION})
    endif()
    target_link_libraries(${donor} PRIVATE ${libs})
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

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
    korvalt_precompile_headers(${name} LIB)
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

# korvalt_add_gtest_ctests(TARGET LABEL <label> [SHARDS n] [ENVIRONMENT_MODIFICATION ...]): the
# CTest tests of the GoogleTest executable TARGET, labelled <label>, on the offscreen platform.
# By default one per GoogleTest test, listed when CTest starts rather than by running every
# executable at build time. A parameterised case is named by its suite's name generator alone:
# the value GoogleTest would print after it is, for a struct without a printer, its raw bytes,
# pointers included, which change from run to run and cannot be selected with -R.
# With KORVALT_TEST_SHARDS (the test command's sanitizer build) the executable's tests run in n
# processes instead (default 2), GoogleTest's shards TARGET_shard_<i>_of_<n>: each test runs in
# exactly one of them, and a failed shard's output names the tests that failed. Under the
# sanitizers a process costs 0.1 to 0.5 s before and after its tests (the sanitizers' start,
# the QApplication, LeakSanitizer's scan at exit), which one process per test paid 1,500 times.
# COST tells CTest to start the executables with the most tests first.
function(korvalt_add_gtest_ctests target)
  cmake_parse_arguments(ARG "" "LABEL;SHARDS" "ENVIRONMENT_MODIFICATION" ${ARGN})
  if(NOT KORVALT_TEST_SHARDS)
    set(extra "")
    if(ARG_ENVIRONMENT_MODIFICATION)
      set(extra ENVIRONMENT_MODIFICATION "${ARG_ENVIRONMENT_MODIFICATION}")
    endif()
    gtest_discover_tests(${target}
      PROPERTIES LABELS ${ARG_LABEL} ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${extra}
      DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
    return()
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 2)
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(index RANGE ${last})
    math(EXPR shard "${index} + 1")
    set(test ${target}_shard_${shard}_of_${ARG_SHARDS})
    add_test(NAME ${test} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${test} PROPERTIES LABELS ${ARG_LABEL} COST ${ARG_SHARDS}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    if(ARG_ENVIRONMENT_MODIFICATION)
      set_tests_properties(${test} PROPERTIES
        ENVIRONMENT_MODIFICATION "${ARG_ENVIRONMENT_MODIFICATION}")
    endif()
  endforeach()
endfunction()

# korvalt_add_tests(NAME LABEL DIR [SHARDS n] DEPS ...): one GoogleTest executable of every .cpp in
# DIR. Toolkit-free tests, and Qt ones marked SANITIZED, run in the test command's sanitizer build.
# SHARDS: the processes its tests run in with KORVALT_TEST_SHARDS (see korvalt_add_gtest_ctests).
# A folder's `sizes` subfolder is left out: its tests build the largest session the limits allow or
# count work over thousands of elements, whose code the sanitizers watch in the folder's smaller
# tests, and run in Release, as an executable of their own marked RELEASE_PASS.
function(korvalt_add_tests name)
  if(NOT KORVALT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT_FREE;SANITIZED;RELEASE_PASS" "LABEL;DIR;SHARDS" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cpp")
  if(NOT ARG_DIR MATCHES "/sizes$")
    list(FILTER sources EXCLUDE REGEX "/sizes/")
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_compile_options(${name} PRIVATE ${KORVALT_WARNINGS} ${KORVALT_TEST_OPTIMIZATION})
  list(LENGTH sources source_count)
  if(ARG_QT_FREE)
    korvalt_precompile_headers(${name} TEST)
  elseif(source_count LESS 5)
    # Over Qt (which compiles its users position-independent) the test headers alone, its own.
    target_precompile_headers(${name} PRIVATE ${KORVALT_TEST_PCH_HEADERS})
  else()
    korvalt_precompile_headers(${name} QT_TEST)
  endif()
  # Each test file parses GoogleTest and the project headers and instantiates the same matchers
  # and printers; batches of eight do that once per batch, which halves the tests' compile time.
  # As in the libraries, a file-local name (anonymous namespace, fixture) in one test folder must
  # not repeat another file's there; the CTest check unity_names reports any that share a batch.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_link_options(${name} PRIVATE ${KORVALT_TEST_LINK_OPTIONS})
  target_compile_definitions(${name} PRIVATE
    KORVALT_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
    KORVALT_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KORVALT_SCREENSHOT_DIR="${PROJECT_BINARY_DIR}/screenshots")
  korvalt_add_gtest_ctests(${name} LABEL ${ARG_LABEL} SHARDS ${ARG_SHARDS})
  if(ARG_QT_FREE)
    set_property(GLOBAL APPEND PROPERTY KORVALT_QT_FREE_TARGETS ${name})
  endif()
  if((ARG_QT_FREE OR ARG_SANITIZED) AND NOT ARG_RELEASE_PASS)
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
