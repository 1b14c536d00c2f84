# PowerShell scripts carried inside the executable: every <name>.ps1 of a folder becomes
# a function `std::string_view <name>_script()` of a generated source of corvantix_core,
# declared by hand in the subsystem's header. Included from the top-level CMakeLists.txt
# after corvantix_core is defined; the same file, run with -P, is the generator.
#
#   corvantix_embed_scripts(src/drivers/scripts corvantix::drivers drivers/driver_scripts.h)

if(CMAKE_SCRIPT_MODE_FILE)
  # Generator: DIR (the folder), OUT (the source to write), NAMESPACE, HEADER.
  file(GLOB scripts RELATIVE "${DIR}" "${DIR}/*.ps1")
  list(SORT scripts)
  set(body "")
  foreach(script IN LISTS scripts)
    string(REGEX REPLACE "\\.ps1$" "" id "${script}")
    if(NOT id MATCHES "^[a-z][a-z_]*$")
      message(FATAL_ERROR "embedded script with an unexpected name: ${DIR}/${script}")
    endif()
    file(READ "${DIR}/${script}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
    string(APPEND body
           "std::string_view ${id}_script() {\n"
           "  static constexpr char kText[] = \"${escaped}\";\n"
           "  return std::string_view(kText, sizeof(kText) - 1);\n}\n\n")
  endforeach()
  file(WRITE "${OUT}"
       "// Generated from ${DIR} by cmake/embedded_scripts.cmake. Do not edit.\n"
       "#include \"${HEADER}\"\n\nnamespace ${NAMESPACE} {\n\n${body}}  // namespace ${NAMESPACE}\n")
  return()
endif()

set(CORVANTIX_EMBEDDED_SCRIPTS_GENERATOR ${CMAKE_CURRENT_LIST_FILE})

function(corvantix_embed_scripts dir namespace header)
  set(folder ${CMAKE_SOURCE_DIR}/${dir})
  string(MAKE_C_IDENTIFIER "${dir}" stem)
  set(out ${CMAKE_BINARY_DIR}/generated/${stem}_data.cpp)
  file(GLOB files CONFIGURE_DEPENDS ${folder}/*.ps1)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${folder} -DOUT=${out} -DNAMESPACE=${namespace}
            -DHEADER=${header} -P ${CORVANTIX_EMBEDDED_SCRIPTS_GENERATOR}
    DEPENDS ${files} ${CORVANTIX_EMBEDDED_SCRIPTS_GENERATOR}
    COMMENT "Embedding the scripts of ${dir}"
    VERBATIM)
  target_sources(corvantix_core PRIVATE ${out})
endfunction()

corvantix_embed_scripts(src/drivers/scripts corvantix::drivers drivers/driver_scripts.h)
corvantix_embed_scripts(src/network/scripts corvantix::network network/network_scripts.h)
corvantix_embed_scripts(src/health/report_scripts corvantix::health health/report_scripts.h)
corvantix_embed_scripts(src/disk/scripts corvantix::disk disk/disk_scripts.h)
corvantix_embed_scripts(src/tweaks/scripts corvantix::tweaks tweaks/tweak_scripts.h)
corvantix_embed_scripts(src/platform/scripts corvantix::platform platform/provider_scripts.h)
corvantix_embed_scripts(src/cleanup/scripts corvantix::cleanup cleanup/cleanup_scripts.h)
corvantix_embed_scripts(src/bloatware/scripts corvantix::bloatware bloatware/bloatware_scripts.h)
corvantix_embed_scripts(src/packages/scripts corvantix::packages packages/package_scripts.h)
corvantix_embed_scripts(src/common/scripts corvantix common/shell_scripts.h)
corvantix_embed_scripts(src/startup/scripts corvantix::startup startup/startup_scripts.h)
corvantix_embed_scripts(src/forensics/scripts corvantix::forensics forensics/ads_streams.h)
corvantix_embed_scripts(src/elevated/scripts corvantix::elevated elevated/launch_script.h)
corvantix_embed_scripts(src/maintenance/scripts corvantix::maintenance maintenance/maintenance_scripts.h)
corvantix_embed_scripts(src/platform/notification_scripts corvantix::platform platform/notification_scripts.h)
