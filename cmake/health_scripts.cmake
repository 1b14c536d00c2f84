# The health probe scripts (src/health/scripts/*.ps1) are carried inside the executable:
# at build time this file turns them into a generated source of corvantix_core (the
# table behind src/health/probe_scripts.h). Included from the top-level CMakeLists.txt
# after corvantix_core is defined; the same file, run with -P, is the generator.

if(CMAKE_SCRIPT_MODE_FILE)
  # Generator: DIR (the folder), OUT (the source to write).
  file(GLOB scripts RELATIVE "${DIR}" "${DIR}/*.ps1")
  list(SORT scripts)
  set(data "")
  set(entries "")
  set(count 0)
  foreach(script IN LISTS scripts)
    string(REGEX REPLACE "\\.ps1$" "" id "${script}")
    if(NOT id MATCHES "^[a-z]+$")
      message(FATAL_ERROR "health probe script with an unexpected name: ${DIR}/${script}")
    endif()
    file(READ "${DIR}/${script}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(APPEND data "constexpr char kScript${count}[] = \"${escaped}\";\n")
    string(APPEND entries
           "    {\"${id}\", std::string_view(kScript${count}, sizeof(kScript${count}) - 1)},\n")
    math(EXPR count "${count} + 1")
  endforeach()
  file(WRITE "${OUT}"
       "// Generated from src/health/scripts by cmake/health_scripts.cmake. Do not edit.\n"
       "#include \"health/probe_scripts.h\"\n\n"
       "namespace corvantix::health {\n\nnamespace {\n\n"
       "${data}\n"
       "constexpr ProbeScript kScripts[] = {\n${entries}};\n\n"
       "}  // namespace\n\n"
       "std::span<const ProbeScript> probe_scripts() { return kScripts; }\n\n"
       "}  // namespace corvantix::health\n")
  return()
endif()

set(CORVANTIX_HEALTH_SCRIPTS_DIR ${CMAKE_SOURCE_DIR}/src/health/scripts)
set(CORVANTIX_HEALTH_SCRIPTS_SOURCE ${CMAKE_BINARY_DIR}/generated/health_scripts_data.cpp)
file(GLOB CORVANTIX_HEALTH_SCRIPT_FILES CONFIGURE_DEPENDS ${CORVANTIX_HEALTH_SCRIPTS_DIR}/*.ps1)
add_custom_command(
  OUTPUT ${CORVANTIX_HEALTH_SCRIPTS_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DDIR=${CORVANTIX_HEALTH_SCRIPTS_DIR}
          -DOUT=${CORVANTIX_HEALTH_SCRIPTS_SOURCE} -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${CORVANTIX_HEALTH_SCRIPT_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the health probe scripts"
  VERBATIM)
target_sources(corvantix_core PRIVATE ${CORVANTIX_HEALTH_SCRIPTS_SOURCE})
