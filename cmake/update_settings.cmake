# The updater's build settings: the application version (the project's), the address
# of the update manifest and the hosts that update files may come from. A release
# build sets the last two for its web site and release service; tests replace them at
# run time (update/update_settings.h), the product never does.
set(CORVANTIX_UPDATE_MANIFEST_URL "https://corvantix.app/latest.json" CACHE STRING
    "HTTPS address of the update manifest")
set(CORVANTIX_ALLOWED_UPDATE_HOSTS
    "github.com;api.github.com;codeload.github.com;objects.githubusercontent.com;release-assets.githubusercontent.com;corvantix.app"
    CACHE STRING "Hosts that installer and checksum files may come from")

set(CORVANTIX_UPDATE_HOSTS_CPP "")
foreach(host ${CORVANTIX_ALLOWED_UPDATE_HOSTS})
  string(APPEND CORVANTIX_UPDATE_HOSTS_CPP "      \"${host}\",\n")
endforeach()
set(CORVANTIX_UPDATE_SETTINGS_SOURCE ${CMAKE_BINARY_DIR}/generated/update_build_settings.cpp)
configure_file(${CMAKE_SOURCE_DIR}/cmake/update_build_settings.cpp.in
               ${CORVANTIX_UPDATE_SETTINGS_SOURCE} @ONLY)
target_sources(corvantix_core PRIVATE ${CORVANTIX_UPDATE_SETTINGS_SOURCE})
