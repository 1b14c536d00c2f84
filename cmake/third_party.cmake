# Libraries the whole build links. The JSON headers are reached through a private
# include folder holding only them, so the Windows cross build never sees the
# host's /usr/include.
add_library(corvantix_third_party INTERFACE)

set(CORVANTIX_TP_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${CORVANTIX_TP_INCLUDE})
if(NOT EXISTS ${CORVANTIX_TP_INCLUDE}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${CORVANTIX_TP_INCLUDE}/nlohmann SYMBOLIC)
endif()
target_include_directories(corvantix_third_party SYSTEM INTERFACE ${CORVANTIX_TP_INCLUDE})

find_package(Threads REQUIRED)
target_link_libraries(corvantix_third_party INTERFACE Threads::Threads)

if(WIN32)
  target_compile_definitions(corvantix_third_party INTERFACE
    UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
  target_link_libraries(corvantix_third_party INTERFACE
    bcrypt ole32 oleaut32 shell32 shlwapi uuid advapi32 userenv winhttp crypt32 user32 gdi32)
  # One self-contained executable: no MinGW runtime DLLs to ship or to copy into Wine.
  target_link_options(corvantix_third_party INTERFACE -static -static-libgcc -static-libstdc++)
else()
  find_package(OpenSSL REQUIRED)
  target_link_libraries(corvantix_third_party INTERFACE OpenSSL::Crypto)
  # The HTTP port's stand-in (the Windows build uses WinHTTP).
  find_package(CURL REQUIRED)
  target_link_libraries(corvantix_third_party INTERFACE CURL::libcurl)
  # The stand-in's icon source inflates the PNG images inside .ico files.
  find_package(ZLIB REQUIRED)
  target_link_libraries(corvantix_third_party INTERFACE ZLIB::ZLIB)
  # The window: GTK 3 and WebKitGTK. Only src/desktop/gtk/ includes them, and
  # only the product links them (see corvantix_window): they are most of what a process
  # loads at its start, and the tests start thousands of processes.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(CORVANTIX_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
endif()
