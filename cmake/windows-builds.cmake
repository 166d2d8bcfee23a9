# The native build drives both Windows builds, so one `cmake --build` builds all three trees
# and one `ctest` runs native and Windows tests.
include(ExternalProject)

set(_wg_settings_args "")
foreach(var ${WG_SETTINGS_VARS})
  list(APPEND _wg_settings_args "-D${var}=${${var}}")
endforeach()
# The same SQLite files for all three builds.
list(APPEND _wg_settings_args "-DWG_SQLITE_DIR=${WG_SQLITE_DIR}")
list(APPEND _wg_settings_args "-DWG_WERROR=${WG_WERROR}")

ExternalProject_Add(win64
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${WG_WIN64_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DWG_TESTS=${WG_TESTS} ${_wg_settings_args}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

# The 32-bit build cannot run on these machines; it is built to prove that it compiles and links.
ExternalProject_Add(win32
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/win32
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DWG_TESTS=OFF ${_wg_settings_args}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)

# The release: scripts/package.sh builds this target, which zips each Windows build's programs
# with the Windows README and the licence into dist/Wayglean-<version>-<arch>.zip.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(WG_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
set(WG_MAKE_DIST ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make_dist.py
    --version ${WG_PRODUCT_VERSION} --source ${CMAKE_SOURCE_DIR})
add_custom_target(dist
  COMMAND ${WG_MAKE_DIST} --out ${WG_DIST_DIR}
          win64=${WG_WIN64_DIR}/bin win32=${CMAKE_BINARY_DIR}/win32/bin
  VERBATIM)
add_dependencies(dist win64 win32)
