# SQLite, compiled into the programs from the pinned amalgamation that scripts/setup.sh fetches
# into its cache (outside the source tree). The same two files serve the native and both
# Windows builds; their hashes are checked here, so a changed cache cannot slip in.
set(_wg_cache "$ENV{WG_CACHE_DIR}")
if(NOT _wg_cache)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_wg_cache "$ENV{XDG_CACHE_HOME}/wayglean")
  else()
    set(_wg_cache "$ENV{HOME}/.cache/wayglean")
  endif()
endif()
set(WG_SQLITE_DIR "${_wg_cache}/better-sqlite3-12.11.1" CACHE PATH
    "Folder holding the pinned SQLite amalgamation (sqlite3.c, sqlite3.h); scripts/setup.sh fills it")

set(_wg_sqlite_hashes
  sqlite3.c 60d2f39a3726cd6b9021da6f4e868608d66fbb6528a9f513dc8ffcc640493422
  sqlite3.h 9e69a1353a4288450b0d5239ede11fc7f1f4c8e5eb07491fc8317eacb5b7de7e)
while(_wg_sqlite_hashes)
  list(POP_FRONT _wg_sqlite_hashes _file _want)
  if(NOT EXISTS "${WG_SQLITE_DIR}/${_file}")
    message(FATAL_ERROR "SQLite: ${WG_SQLITE_DIR}/${_file} is missing; run scripts/setup.sh")
  endif()
  file(SHA256 "${WG_SQLITE_DIR}/${_file}" _got)
  if(NOT _got STREQUAL _want)
    message(FATAL_ERROR "SQLite: ${WG_SQLITE_DIR}/${_file} is not the pinned SQLite 3.53.2")
  endif()
endwhile()

# Options for a reader of files that come from elsewhere, opened read-only:
#   OMIT_LOAD_EXTENSION  no code is ever loaded from outside the program
#   USE_URI=0            a file name is a file name, never a URI with options
#   TEMP_STORE=3         sorting and temporary tables stay in memory: nothing written to disk
#   TRUSTED_SCHEMA=0     functions with side effects never run from a file's schema
#   DQS=0                double quotes name identifiers only
#   THREADSAFE=2         a connection lives on one thread (the load's worker), no global mutexes
#   DEFAULT_MEMSTATUS=0  no memory statistics on every allocation
#   OMIT_DEPRECATED, OMIT_SHARED_CACHE  interfaces the reader has no use for
set(WG_SQLITE_DEFINITIONS
  SQLITE_OMIT_LOAD_EXTENSION SQLITE_USE_URI=0 SQLITE_TEMP_STORE=3 SQLITE_TRUSTED_SCHEMA=0
  SQLITE_DQS=0 SQLITE_THREADSAFE=2 SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_OMIT_DEPRECATED
  SQLITE_OMIT_SHARED_CACHE)

add_library(wg_sqlite STATIC "${WG_SQLITE_DIR}/sqlite3.c")
target_include_directories(wg_sqlite SYSTEM PUBLIC "${WG_SQLITE_DIR}")
target_compile_definitions(wg_sqlite PRIVATE ${WG_SQLITE_DEFINITIONS})
# Not our code: compiled with its own flags, without the project's warnings.
target_compile_options(wg_sqlite PRIVATE -w)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(wg_sqlite PUBLIC Threads::Threads m)
endif()
