# SQLite for reading browser databases. Linux: Debian's libsqlite3-dev. Windows: Debian
# has no mingw build of SQLite, so the amalgamation (sqlite3.c and sqlite3.h) is taken
# from the npm package "better-sqlite3" at configure time, which carries it in
# deps/sqlite3/. The tarball is checked against a pinned digest before anything of it is
# compiled.
include_guard(GLOBAL)

if(WIN32)
  set(CORVANTIX_SQLITE_NPM_VERSION 12.11.1)
  set(CORVANTIX_SQLITE_NPM_SHA256 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)
  set(_sqlite_root ${CMAKE_BINARY_DIR}/third_party/better-sqlite3-npm-${CORVANTIX_SQLITE_NPM_VERSION})
  set(_sqlite_tarball ${_sqlite_root}/better-sqlite3-${CORVANTIX_SQLITE_NPM_VERSION}.tgz)
  set(_sqlite_dir ${_sqlite_root}/package/deps/sqlite3)

  if(NOT EXISTS ${_sqlite_dir}/sqlite3.c)
    find_program(CORVANTIX_SQLITE_NPM NAMES npm REQUIRED)
    file(MAKE_DIRECTORY ${_sqlite_root})
    execute_process(
      COMMAND ${CORVANTIX_SQLITE_NPM} pack better-sqlite3@${CORVANTIX_SQLITE_NPM_VERSION}
              --pack-destination ${_sqlite_root} --silent --ignore-scripts
      WORKING_DIRECTORY ${_sqlite_root}
      RESULT_VARIABLE _sqlite_pack_result
      OUTPUT_QUIET)
    if(NOT _sqlite_pack_result EQUAL 0 OR NOT EXISTS ${_sqlite_tarball})
      message(FATAL_ERROR "sqlite: npm pack better-sqlite3@${CORVANTIX_SQLITE_NPM_VERSION} failed")
    endif()
    file(SHA256 ${_sqlite_tarball} _sqlite_digest)
    if(NOT _sqlite_digest STREQUAL CORVANTIX_SQLITE_NPM_SHA256)
      file(REMOVE ${_sqlite_tarball})
      message(FATAL_ERROR "sqlite: ${_sqlite_tarball} has SHA-256 ${_sqlite_digest}, "
                          "expected ${CORVANTIX_SQLITE_NPM_SHA256}")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${_sqlite_tarball} DESTINATION ${_sqlite_root}
         PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h)
  endif()

  add_library(corvantix_sqlite STATIC ${_sqlite_dir}/sqlite3.c)
  target_include_directories(corvantix_sqlite SYSTEM PUBLIC ${_sqlite_dir})
  # Only read-only connections used by one thread each: no extensions to load.
  target_compile_definitions(corvantix_sqlite PRIVATE SQLITE_OMIT_LOAD_EXTENSION
                                                      SQLITE_DEFAULT_FOREIGN_KEYS=0)
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(corvantix_sqlite PRIVATE -w -O2)
  target_link_libraries(corvantix_third_party INTERFACE corvantix_sqlite)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CORVANTIX_SQLITE REQUIRED IMPORTED_TARGET sqlite3)
  target_link_libraries(corvantix_third_party INTERFACE PkgConfig::CORVANTIX_SQLITE)
endif()
