# The built-in cleaning modules (modules/builtin/**) are carried inside the executable:
# at build time this file turns the folder into a generated source of corvantix_core
# (the table behind src/modules/embedded_modules.h). Included from the top-level
# CMakeLists.txt after corvantix_core is defined; the same file, run with -P, is the
# generator.

if(CMAKE_SCRIPT_MODE_FILE)
  # Generator: ROOT (the folder), OUT (the source to write), VERSION (the application's).
  set(entries "")
  set(data "")
  set(count 0)

  function(embed_folder dir rel)
    file(GLOB children LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
    list(SORT children)
    foreach(child IN LISTS children)
      if(NOT child MATCHES "^[A-Za-z0-9._-]+$")
        message(FATAL_ERROR "built-in module entry with an unexpected name: ${dir}/${child}")
      endif()
      if(rel STREQUAL "")
        set(path "${child}")
      else()
        set(path "${rel}/${child}")
      endif()
      if(IS_DIRECTORY "${dir}/${child}")
        string(APPEND entries "    {\"${path}\", true, {}},\n")
        embed_folder("${dir}/${child}" "${path}")
      else()
        file(READ "${dir}/${child}" hex HEX)
        string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
        string(APPEND data "constexpr char kFile${count}[] = \"${escaped}\";\n")
        string(APPEND entries
               "    {\"${path}\", false, std::string_view(kFile${count}, sizeof(kFile${count}) - 1)},\n")
        math(EXPR count "${count} + 1")
      endif()
      set(entries "${entries}" PARENT_SCOPE)
      set(data "${data}" PARENT_SCOPE)
      set(count "${count}" PARENT_SCOPE)
    endforeach()
  endfunction()

  embed_folder("${ROOT}" "")
  file(WRITE "${OUT}"
       "// Generated from modules/builtin by cmake/builtin_modules.cmake. Do not edit.\n"
       "#include \"modules/embedded_modules.h\"\n\n"
       "namespace corvantix {\n\nnamespace {\n\n"
       "${data}\n"
       "constexpr EmbeddedEntry kTree[] = {\n${entries}};\n\n"
       "}  // namespace\n\n"
       "std::span<const EmbeddedEntry> embedded_module_tree() { return kTree; }\n\n"
       "std::string_view embedded_modules_version() { return \"${VERSION}\"; }\n\n"
       "}  // namespace corvantix\n")
  return()
endif()

set(CORVANTIX_BUILTIN_MODULES_DIR ${CMAKE_SOURCE_DIR}/modules/builtin)
set(CORVANTIX_BUILTIN_MODULES_SOURCE ${CMAKE_BINARY_DIR}/generated/builtin_modules_data.cpp)
file(GLOB_RECURSE CORVANTIX_BUILTIN_MODULE_FILES CONFIGURE_DEPENDS
     ${CORVANTIX_BUILTIN_MODULES_DIR}/*)
add_custom_command(
  OUTPUT ${CORVANTIX_BUILTIN_MODULES_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CORVANTIX_BUILTIN_MODULES_DIR}
          -DOUT=${CORVANTIX_BUILTIN_MODULES_SOURCE} -DVERSION=${PROJECT_VERSION}
          -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${CORVANTIX_BUILTIN_MODULE_FILES} ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Embedding the built-in cleaning modules"
  VERBATIM)
target_sources(corvantix_core PRIVATE ${CORVANTIX_BUILTIN_MODULES_SOURCE})
