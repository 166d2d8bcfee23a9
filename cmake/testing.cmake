# Test helpers shared by every folder.
#
#   wg_native_test(NAME sources... LINK libraries...)
#       a GoogleTest program of the native build, run by CTest with TZ=UTC
#   wg_win_test(NAME sources... [NEEDS_DESKTOP] LINK libraries...)
#       a GoogleTest program of the x86_64 Windows build; the native build registers it in
#       CTest, run under Wine on Xvfb. NEEDS_DESKTOP: it moves the pointer or needs the
#       foreground, and runs where no other test can (see wg_use_wine_desktop)
#   wg_script_test(NAME script args...)
#       a script run by CTest in the native build (end to end)
#   wg_win_test_at_dpi(NAME DPI)
#       a program of wg_win_test run again, in a Wine prefix of its own whose display is at DPI
#       (WG_WINE_DPI tells the program)
#   wg_sanitize(NAME KINDS)
#       a native test built with sanitizers of its own (KINDS as -fsanitize takes them)
#   wg_write_sources(FOLDER)
#       the sources of wayglean_FOLDER listed in <build>/source-lists/, for the fuzz scripts
#
# Both kinds are declared in every build; each build keeps the kind that is its own. A test
# names the libraries it tests; it includes by paths from the source root, tests/ included.

# Sanitizers. WG_SANITIZE (address, thread, undefined, or a mix as -fsanitize takes it, such as
# address,undefined) builds every target of the native tree with them, GoogleTest included; the
# Windows trees never get them. Without it, the tests that guard the fast and the concurrent
# parts carry sanitizers of their own (wg_sanitize). Either way a sanitized build also checks
# the invariants that the code asserts: NDEBUG is taken back.
set(WG_SANITIZE "" CACHE STRING
    "Native build: sanitizers for every target (address, thread, undefined; comma-separated)")
if(WG_SANITIZE AND NOT CMAKE_CROSSCOMPILING)
  add_compile_options(-fsanitize=${WG_SANITIZE} -fno-omit-frame-pointer
                      $<$<COMPILE_LANGUAGE:CXX>:-UNDEBUG>)
  if(WG_SANITIZE MATCHES undefined)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
  add_link_options(-fsanitize=${WG_SANITIZE})
endif()

if(WG_TESTS AND EXISTS /usr/src/googletest/CMakeLists.txt)
  enable_testing()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(WG_HAVE_GTEST ON)
endif()

set(WG_WINE_RUN ${CMAKE_SOURCE_DIR}/tests/win/run-wine.sh)
set(WG_WIN64_DIR ${CMAKE_BINARY_DIR}/win64)
set(WG_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# Where tests/win/display.sh notes the X display of the run's Wine tests.
set(WG_WINE_DISPLAY_STATE ${CMAKE_BINARY_DIR}/wine-display)
# The display and prefix of the tests that need the desktop to themselves.
set(WG_WINE_DESKTOP_STATE ${CMAKE_BINARY_DIR}/wine-desktop-display)
set(WG_WINEPREFIX_DESKTOP ${CMAKE_BINARY_DIR}/wineprefix-desktop)

# A test that runs Wine through run-wine.sh in the shared prefix does so on the run's shared X
# display: a Wine prefix's desktop stays on the display it first saw, so a display per test
# would vanish under the tests that share the prefix. The fixture (tests/win) starts the
# display before them, stops it after.
function(wg_use_wine_display test)
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine_display)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "WG_WINE_DISPLAY_FILE=${WG_WINE_DISPLAY_STATE}")
endfunction()

# A display has one pointer, and a prefix's desktop one foreground window and one window under
# each point, which any test that shows a window can take. A test that moves the pointer (it
# waits for a tooltip, opens a menu at the pointer) or needs the foreground or the focus runs on
# a second display, in a prefix of its own (one desktop), which no other test uses, and those
# tests run there one at a time. A shared lock would not do: every test on the shared display
# would have to take it, and the Wine tests would run one by one.
function(wg_use_wine_desktop test)
  set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED wine_desktop)
  set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK wine_desktop)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
               "WG_WINE_DISPLAY_FILE=${WG_WINE_DESKTOP_STATE}")
endfunction()

# The libraries a sanitized test links stay as they ship, so such a test compiles the sources it
# guards into itself. Under WG_SANITIZE the whole tree carries that build's sanitizers instead.
function(wg_sanitize name kinds)
  if(NOT TARGET ${name})
    return()
  endif()
  target_compile_options(${name} PRIVATE -UNDEBUG)
  if(WG_SANITIZE)
    return()
  endif()
  target_compile_options(${name} PRIVATE -fsanitize=${kinds} -fno-omit-frame-pointer -g)
  if(kinds MATCHES undefined)
    target_compile_options(${name} PRIVATE -fno-sanitize-recover=undefined)
  endif()
  target_link_options(${name} PRIVATE -fsanitize=${kinds})
endfunction()

# The fuzz scripts build a library's sources into their targets themselves, with their own
# compiler and flags; they read the list here (one a line, relative to the folder unless
# absolute), so that a source added to a library is fuzzed with it.
function(wg_write_sources folder)
  get_property(written GLOBAL PROPERTY WG_WRITTEN_SOURCES)
  if(CMAKE_CROSSCOMPILING OR NOT TARGET wayglean_${folder} OR folder IN_LIST written)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY WG_WRITTEN_SOURCES ${folder})
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/source-lists/wayglean_${folder}.txt
       CONTENT "$<JOIN:$<TARGET_PROPERTY:wayglean_${folder},SOURCES>,\n>\n")
endfunction()

function(wg_native_test name)
  if(NOT WG_HAVE_GTEST OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LINK")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${arg_LINK} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "TZ=UTC;WG_SOURCE_DIR=${CMAKE_SOURCE_DIR};WG_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
endfunction()

function(wg_win_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NEEDS_DESKTOP" "" "LINK")
  if(WIN32 AND WG_HAVE_GTEST AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${arg_LINK} GTest::gmock GTest::gtest_main)
  elseif(NOT CMAKE_CROSSCOMPILING AND WG_WINDOWS AND WG_TESTS)
    set(prefix ${WG_WINEPREFIX})
    if(arg_NEEDS_DESKTOP)
      set(prefix ${WG_WINEPREFIX_DESKTOP})
    endif()
    add_test(NAME win/${name} COMMAND ${WG_WINE_RUN} ${prefix} ${WG_WIN64_DIR}/bin/${name}.exe)
    set_tests_properties(win/${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "TZ=UTC;WG_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    if(arg_NEEDS_DESKTOP)
      wg_use_wine_desktop(win/${name})
    else()
      wg_use_wine_display(win/${name})
    endif()
  endif()
endfunction()

function(wg_script_test name script)
  if(CMAKE_CROSSCOMPILING OR NOT WG_TESTS)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${script} ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT 900
    ENVIRONMENT "TZ=UTC;WG_SOURCE_DIR=${CMAKE_SOURCE_DIR};WG_BIN_DIR=${CMAKE_BINARY_DIR}/bin;WG_WIN64_BIN=${WG_WIN64_DIR}/bin;WG_WINEPREFIX=${WG_WINEPREFIX}")
endfunction()

function(wg_win_test_at_dpi name dpi)
  if(NOT CMAKE_CROSSCOMPILING AND WG_WINDOWS AND WG_TESTS)
    add_test(NAME win/${name}@${dpi}dpi
             COMMAND ${WG_WINE_RUN} ${WG_WINEPREFIX}-dpi${dpi} ${WG_WIN64_DIR}/bin/${name}.exe)
    set_tests_properties(win/${name}@${dpi}dpi PROPERTIES TIMEOUT 600
      ENVIRONMENT "TZ=UTC;WG_SOURCE_DIR=${CMAKE_SOURCE_DIR};WG_WINE_DPI=${dpi}")
  endif()
endfunction()
