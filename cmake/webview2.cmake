# The window of the Windows build hosts Microsoft Edge WebView2. Its SDK is the NuGet
# package Microsoft.Web.WebView2: one pinned version, restored at configure time through
# the machine's own NuGet client and configured source (`dotnet restore` of a throw-away
# project with one PackageReference), checked against a pinned SHA-256 and unpacked in
# the build tree; nothing of it is committed. Taken from it: WebView2.h and the loader
# WebView2Loader.dll, which is loaded at run time and copied beside corvantix.exe (the
# package's import library is MSVC's). The Linux build uses WebKitGTK instead.
include_guard(GLOBAL)

if(NOT WIN32)
  return()
endif()

set(CORVANTIX_WEBVIEW2_VERSION 1.0.2903.40)
set(CORVANTIX_WEBVIEW2_SHA256 ef128016dd1e51c59178c827ed5b8aa3322c57afa8675d930f8109505542ad74)

set(_wv2_root ${CMAKE_BINARY_DIR}/third_party/webview2-${CORVANTIX_WEBVIEW2_VERSION})
set(_wv2_sdk ${_wv2_root}/sdk)
set(_wv2_include ${_wv2_sdk}/build/native/include)
set(_wv2_loader ${_wv2_sdk}/build/native/x64/WebView2Loader.dll)
set(_wv2_generated ${_wv2_root}/include)

if(NOT EXISTS ${_wv2_include}/WebView2.h OR NOT EXISTS ${_wv2_loader})
  find_program(CORVANTIX_DOTNET NAMES dotnet)
  if(NOT CORVANTIX_DOTNET)
    message(FATAL_ERROR "webview2: the windows build needs the .NET SDK (dotnet) to restore "
                        "Microsoft.Web.WebView2 ${CORVANTIX_WEBVIEW2_VERSION} from NuGet")
  endif()
  # The throw-away project targets the SDK's own framework, so the restore needs nothing
  # but the one package.
  execute_process(COMMAND ${CORVANTIX_DOTNET} --version OUTPUT_VARIABLE _wv2_sdk_version
                  RESULT_VARIABLE _wv2_version_result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT _wv2_version_result EQUAL 0 OR NOT _wv2_sdk_version MATCHES "^([0-9]+)\\.")
    message(FATAL_ERROR "webview2: `dotnet --version` failed: ${_wv2_sdk_version}")
  endif()
  set(_wv2_framework net${CMAKE_MATCH_1}.0)

  set(_wv2_project ${_wv2_root}/restore)
  set(_wv2_packages ${_wv2_root}/packages)
  file(REMOVE_RECURSE ${_wv2_project} ${_wv2_packages} ${_wv2_sdk})
  file(MAKE_DIRECTORY ${_wv2_project})
  file(WRITE ${_wv2_project}/webview2-sdk.csproj
       "<Project Sdk=\"Microsoft.NET.Sdk\">\n"
       "  <PropertyGroup><TargetFramework>${_wv2_framework}</TargetFramework></PropertyGroup>\n"
       "  <ItemGroup>\n"
       "    <PackageReference Include=\"Microsoft.Web.WebView2\" "
       "Version=\"[${CORVANTIX_WEBVIEW2_VERSION}]\" />\n"
       "  </ItemGroup>\n"
       "</Project>\n")
  message(STATUS "webview2: restoring Microsoft.Web.WebView2 ${CORVANTIX_WEBVIEW2_VERSION}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
            DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${CORVANTIX_DOTNET} restore ${_wv2_project}/webview2-sdk.csproj
            --packages ${_wv2_packages}
    WORKING_DIRECTORY ${_wv2_project}
    RESULT_VARIABLE _wv2_restore_result
    OUTPUT_VARIABLE _wv2_restore_output
    ERROR_VARIABLE _wv2_restore_output)
  set(_wv2_nupkg ${_wv2_packages}/microsoft.web.webview2/${CORVANTIX_WEBVIEW2_VERSION}/microsoft.web.webview2.${CORVANTIX_WEBVIEW2_VERSION}.nupkg)
  if(NOT _wv2_restore_result EQUAL 0 OR NOT EXISTS ${_wv2_nupkg})
    message(FATAL_ERROR "webview2: dotnet restore of Microsoft.Web.WebView2 "
                        "${CORVANTIX_WEBVIEW2_VERSION} failed:\n${_wv2_restore_output}")
  endif()
  file(SHA256 ${_wv2_nupkg} _wv2_digest)
  if(NOT _wv2_digest STREQUAL CORVANTIX_WEBVIEW2_SHA256)
    file(REMOVE_RECURSE ${_wv2_packages})
    message(FATAL_ERROR "webview2: ${_wv2_nupkg} has SHA-256 ${_wv2_digest}, "
                        "expected ${CORVANTIX_WEBVIEW2_SHA256}")
  endif()
  # Unpacked from the checked package itself, not from the client's own unpacked copy.
  file(ARCHIVE_EXTRACT INPUT ${_wv2_nupkg} DESTINATION ${_wv2_sdk}
       PATTERNS build/native/include/WebView2.h build/native/x64/WebView2Loader.dll LICENSE.txt)
  file(REMOVE_RECURSE ${_wv2_project} ${_wv2_packages})
  if(NOT EXISTS ${_wv2_include}/WebView2.h OR NOT EXISTS ${_wv2_loader})
    message(FATAL_ERROR "webview2: the package lacks WebView2.h or the x64 WebView2Loader.dll")
  endif()
endif()

# Two gaps between the header and mingw-w64, closed in a generated include folder:
# the header includes "EventToken.h", which mingw spells "eventtoken.h"; and GCC ignores
# the interface ids MIDL_INTERFACE carries, so __uuidof() needs one __CRT_UUID_DECL per
# interface, read off the header.
if(NOT EXISTS ${_wv2_generated}/webview2_uuids.h)
  file(MAKE_DIRECTORY ${_wv2_generated})
  file(WRITE ${_wv2_generated}/EventToken.h "#pragma once\n#include <eventtoken.h>\n")
  file(STRINGS ${_wv2_include}/WebView2.h _wv2_lines REGEX "MIDL_INTERFACE\\(\"|^    [A-Za-z0-9_]+ : public ")
  set(_wv2_decls "")
  set(_wv2_guid "")
  foreach(_line IN LISTS _wv2_lines)
    if(_line MATCHES "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)")
      # xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx: one long, two shorts, eight bytes.
      set(_id ${CMAKE_MATCH_1})
      string(SUBSTRING ${_id} 0 8 _l)
      string(SUBSTRING ${_id} 9 4 _w1)
      string(SUBSTRING ${_id} 14 4 _w2)
      set(_wv2_guid "0x${_l}, 0x${_w1}, 0x${_w2}")
      foreach(_at 19 21 24 26 28 30 32 34)
        string(SUBSTRING ${_id} ${_at} 2 _b)
        string(APPEND _wv2_guid ", 0x${_b}")
      endforeach()
    elseif(_wv2_guid AND _line MATCHES "^    ([A-Za-z0-9_]+) : public ")
      string(APPEND _wv2_decls "__CRT_UUID_DECL(${CMAKE_MATCH_1}, ${_wv2_guid})\n")
      set(_wv2_guid "")
    endif()
  endforeach()
  if(NOT _wv2_decls MATCHES "__CRT_UUID_DECL\\(ICoreWebView2Controller, ")
    message(FATAL_ERROR "webview2: no interface ids found in ${_wv2_include}/WebView2.h")
  endif()
  file(WRITE ${_wv2_generated}/webview2_uuids.h.tmp
       "// Generated from WebView2.h by cmake/webview2.cmake.\n#pragma once\n"
       "#include <WebView2.h>\n\n${_wv2_decls}")
  file(RENAME ${_wv2_generated}/webview2_uuids.h.tmp ${_wv2_generated}/webview2_uuids.h)
endif()

target_include_directories(corvantix_third_party SYSTEM INTERFACE ${_wv2_generated} ${_wv2_include})
target_link_libraries(corvantix_third_party INTERFACE dwmapi)

# The product is a GUI program: started from Explorer it opens no console.
target_link_options(corvantix PRIVATE -mwindows)

# The loader goes beside corvantix.exe, where the window looks for it, with its licence.
add_custom_command(TARGET corvantix POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_wv2_loader} $<TARGET_FILE_DIR:corvantix>/WebView2Loader.dll
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_wv2_sdk}/LICENSE.txt $<TARGET_FILE_DIR:corvantix>/WebView2Loader.LICENSE.txt
  VERBATIM)
install(TARGETS corvantix RUNTIME DESTINATION .)
install(FILES ${_wv2_loader} DESTINATION .)
install(FILES ${_wv2_sdk}/LICENSE.txt DESTINATION . RENAME WebView2Loader.LICENSE.txt)
