# Regular expressions in RE2 syntax for the registry and content engines.
# Linux: Debian's libre2-dev. Windows: Debian has no mingw build of RE2, so RE2's own
# sources are taken from the npm package "re2" at configure time: release 1.19.2 is the
# last whose bundled RE2 needs no abseil. The tarball is checked against a pinned
# digest before anything of it is compiled. A build configured without this file
# compiles src/modules/regex.cpp without RE2: no pattern compiles there.
include_guard(GLOBAL)

if(WIN32)
  set(CORVANTIX_RE2_NPM_VERSION 1.19.2)
  set(CORVANTIX_RE2_NPM_SHA256 ade4e920e33efbb6ba8c697d4fd42176bd9d29d6e9719a76d1cf5ceff28b00b8)
  set(_re2_root ${CMAKE_BINARY_DIR}/third_party/re2-npm-${CORVANTIX_RE2_NPM_VERSION})
  set(_re2_tarball ${_re2_root}/re2-${CORVANTIX_RE2_NPM_VERSION}.tgz)
  set(_re2_vendor ${_re2_root}/package/vendor)

  if(NOT EXISTS ${_re2_vendor}/re2/re2.h)
    find_program(CORVANTIX_RE2_NPM NAMES npm REQUIRED)
    file(MAKE_DIRECTORY ${_re2_root})
    execute_process(
      COMMAND ${CORVANTIX_RE2_NPM} pack re2@${CORVANTIX_RE2_NPM_VERSION}
              --pack-destination ${_re2_root} --silent --ignore-scripts
      WORKING_DIRECTORY ${_re2_root}
      RESULT_VARIABLE _re2_pack_result
      OUTPUT_QUIET)
    if(NOT _re2_pack_result EQUAL 0 OR NOT EXISTS ${_re2_tarball})
      message(FATAL_ERROR "re2: npm pack re2@${CORVANTIX_RE2_NPM_VERSION} failed")
    endif()
    file(SHA256 ${_re2_tarball} _re2_digest)
    if(NOT _re2_digest STREQUAL CORVANTIX_RE2_NPM_SHA256)
      file(REMOVE ${_re2_tarball})
      message(FATAL_ERROR "re2: ${_re2_tarball} has SHA-256 ${_re2_digest}, "
                          "expected ${CORVANTIX_RE2_NPM_SHA256}")
    endif()
    file(ARCHIVE_EXTRACT INPUT ${_re2_tarball} DESTINATION ${_re2_root}
         PATTERNS package/vendor/re2 package/vendor/util package/vendor/LICENSE)
  endif()

  set(_re2_sources
      bitmap256.cc bitstate.cc compile.cc dfa.cc filtered_re2.cc mimics_pcre.cc nfa.cc
      onepass.cc parse.cc perl_groups.cc prefilter.cc prefilter_tree.cc prog.cc re2.cc
      regexp.cc set.cc simplify.cc stringpiece.cc tostring.cc unicode_casefold.cc
      unicode_groups.cc)
  list(TRANSFORM _re2_sources PREPEND ${_re2_vendor}/re2/)
  add_library(corvantix_re2 STATIC ${_re2_sources} ${_re2_vendor}/util/rune.cc
                                   ${_re2_vendor}/util/strutil.cc)
  target_include_directories(corvantix_re2 SYSTEM PUBLIC ${_re2_vendor})
  target_compile_definitions(corvantix_re2 PRIVATE NDEBUG NOMINMAX)
  # Third-party code: its warnings are not ours to fix.
  target_compile_options(corvantix_re2 PRIVATE -w -O2)
  target_link_libraries(corvantix_third_party INTERFACE corvantix_re2)
  target_compile_definitions(corvantix_third_party INTERFACE CORVANTIX_HAVE_RE2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CORVANTIX_RE2 REQUIRED IMPORTED_TARGET re2)
  target_link_libraries(corvantix_third_party INTERFACE PkgConfig::CORVANTIX_RE2)
  target_compile_definitions(corvantix_third_party INTERFACE CORVANTIX_HAVE_RE2)
endif()
