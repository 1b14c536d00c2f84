# The sanitizer build (preset linux-asan): AddressSanitizer and UndefinedBehaviorSanitizer
# on every target, no recovery from undefined behaviour (the first report ends the
# process, so a test that triggers one fails), frame pointers kept for readable stacks.
# The same tree builds the fuzz targets (fuzz/), so it is compiled with clang: the
# library under test carries libFuzzer's coverage hooks, which cost the tests little and
# spare CI a third compile of it. Included before any target is defined.
option(CORVANTIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(CORVANTIX_FUZZ "Build the libFuzzer targets of fuzz/ (clang only)" OFF)

if(CORVANTIX_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "CORVANTIX_SANITIZE is for the Linux build")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CORVANTIX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the fuzz targets need clang (libFuzzer); configure with the "
                        "linux-asan preset")
  endif()
  if(NOT CORVANTIX_SANITIZE)
    message(FATAL_ERROR "the fuzz targets are built in the sanitizer build (CORVANTIX_SANITIZE)")
  endif()
endif()

# Coverage hooks for libFuzzer on the code under test; called after corvantix_core exists.
function(corvantix_fuzz_instrument target)
  if(CORVANTIX_FUZZ)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()
