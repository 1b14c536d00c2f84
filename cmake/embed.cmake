# The front-end files carried inside the executable. A build step turns every file of
# frontend/dist (built first when missing or older than the front-end sources) into a
# generated C++ table compiled into corvantix_core; the tests get a second table made
# by the same generator from a small fixture folder. Include after the corvantix_core
# and corvantix_tests targets exist.
if(NOT TARGET corvantix_core)
  message(FATAL_ERROR "cmake/embed.cmake needs the corvantix_core target defined first")
endif()

find_program(CORVANTIX_PYTHON3 NAMES python3 REQUIRED)
find_program(CORVANTIX_BROTLI_TOOL NAMES brotli REQUIRED)
find_program(CORVANTIX_NPM NAMES npm)

set(CORVANTIX_EMBED_GENERATOR ${CMAKE_SOURCE_DIR}/tools/embed/embed_assets.py)
set(CORVANTIX_EMBED_DIR ${CMAKE_BINARY_DIR}/embed)
set(CORVANTIX_FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(_embed_npm_args)
if(CORVANTIX_NPM)
  set(_embed_npm_args --npm ${CORVANTIX_NPM})
endif()

# The front-end build. The depfile names every source and built file the generator
# looked at, so added sources and an output rebuilt by hand are noticed too.
set(_embed_frontend_out ${CORVANTIX_EMBED_DIR}/frontend_assets.cpp)
add_custom_command(
  OUTPUT ${_embed_frontend_out}
  COMMAND ${CORVANTIX_PYTHON3} ${CORVANTIX_EMBED_GENERATOR}
          --frontend ${CORVANTIX_FRONTEND_DIR}
          --dist ${CORVANTIX_FRONTEND_DIR}/dist
          --output ${_embed_frontend_out}
          --depfile ${_embed_frontend_out}.d
          --namespace corvantix::embed
          --function frontend_assets
          --include embed/frontend_assets.h
          --brotli ${CORVANTIX_BROTLI_TOOL}
          ${_embed_npm_args}
  DEPENDS ${CORVANTIX_EMBED_GENERATOR}
          ${CORVANTIX_FRONTEND_DIR}/index.html
          ${CORVANTIX_FRONTEND_DIR}/package.json
          ${CORVANTIX_FRONTEND_DIR}/package-lock.json
  DEPFILE ${_embed_frontend_out}.d
  COMMENT "Embedding the front-end files"
  VERBATIM)
target_sources(corvantix_core PRIVATE ${_embed_frontend_out})

# Brotli decoder. Debian has libbrotlidec for Linux only; the Windows build compiles
# the reference decoder from its sources, fetched at build time into the build tree.
if(WIN32)
  set(_brotli_dir ${CMAKE_BINARY_DIR}/third_party/brotli-decoder)
  set(_brotli_sources common/dictionary.c common/transform.c dec/bit_reader.c dec/decode.c
                      dec/huffman.c dec/state.c)
  list(TRANSFORM _brotli_sources PREPEND ${_brotli_dir}/c/)
  add_custom_command(
    OUTPUT ${_brotli_dir}.stamp
    BYPRODUCTS ${_brotli_sources} ${_brotli_dir}/c/include/brotli/decode.h
    COMMAND ${CORVANTIX_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/embed/fetch_brotli_decoder.py
            --dest ${_brotli_dir} --stamp ${_brotli_dir}.stamp ${_embed_npm_args}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/embed/fetch_brotli_decoder.py
    COMMENT "Fetching the Brotli decoder sources"
    VERBATIM)
  add_custom_target(corvantix_brotli_sources DEPENDS ${_brotli_dir}.stamp)
  add_library(corvantix_brotlidec STATIC ${_brotli_sources})
  add_dependencies(corvantix_brotlidec corvantix_brotli_sources)
  target_include_directories(corvantix_brotlidec SYSTEM PUBLIC ${_brotli_dir}/c/include)
  add_dependencies(corvantix_core corvantix_brotli_sources)
else()
  find_path(CORVANTIX_BROTLI_INCLUDE_DIR brotli/decode.h REQUIRED)
  find_library(CORVANTIX_BROTLIDEC_LIBRARY NAMES brotlidec REQUIRED)
  add_library(corvantix_brotlidec INTERFACE)
  target_link_libraries(corvantix_brotlidec INTERFACE ${CORVANTIX_BROTLIDEC_LIBRARY})
  if(NOT CORVANTIX_BROTLI_INCLUDE_DIR STREQUAL "/usr/include")
    target_include_directories(corvantix_brotlidec SYSTEM INTERFACE ${CORVANTIX_BROTLI_INCLUDE_DIR})
  endif()
endif()
target_link_libraries(corvantix_core PRIVATE corvantix_brotlidec)

# The tests' table, from a fixture folder whose names the tests know.
if(CORVANTIX_BUILD_TESTS)
  if(NOT TARGET corvantix_tests)
    message(FATAL_ERROR "cmake/embed.cmake needs the corvantix_tests target defined first")
  endif()
  set(_embed_fixture_dir ${CMAKE_SOURCE_DIR}/tests/fixtures/embed/dist)
  file(GLOB_RECURSE _embed_fixture_files CONFIGURE_DEPENDS ${_embed_fixture_dir}/*)
  set(_embed_fixture_out ${CORVANTIX_EMBED_DIR}/fixture_assets.cpp)
  add_custom_command(
    OUTPUT ${_embed_fixture_out}
    COMMAND ${CORVANTIX_PYTHON3} ${CORVANTIX_EMBED_GENERATOR}
            --dist ${_embed_fixture_dir}
            --output ${_embed_fixture_out}
            --namespace corvantix::embed::testing
            --function fixture_assets
            --include embed/fixture_assets.h
            --brotli ${CORVANTIX_BROTLI_TOOL}
    DEPENDS ${CORVANTIX_EMBED_GENERATOR} ${_embed_fixture_files}
    COMMENT "Embedding the test fixture files"
    VERBATIM)
  add_library(corvantix_embed_fixture OBJECT ${_embed_fixture_out})
  target_include_directories(corvantix_embed_fixture PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(corvantix_embed_fixture PRIVATE corvantix_core)
  target_link_libraries(corvantix_tests PRIVATE corvantix_embed_fixture)
endif()
