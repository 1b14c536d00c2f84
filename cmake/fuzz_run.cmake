# One CTest run of a fuzz target (cmake -P): TARGET, CORPUS (the seed folder, never
# written), SCRATCH (a folder made afresh for the inputs the run finds), ARTIFACTS (the
# prefix of a crashing input's file), RUNS (0: each corpus file once; N: N inputs more
# from seed 1), EXTRA (more libFuzzer flags, such as the dictionary).
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
get_filename_component(_artifact_dir ${ARTIFACTS} DIRECTORY)
file(MAKE_DIRECTORY ${_artifact_dir})
separate_arguments(_extra UNIX_COMMAND "${EXTRA}")
if(RUNS EQUAL 0)
  # Every file of the corpus once, in a fixed order.
  set(_mode -runs=0)
else()
  set(_mode -seed=1 -runs=${RUNS})
endif()
execute_process(
  COMMAND ${TARGET} ${_mode} -timeout=20 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1
          -artifact_prefix=${ARTIFACTS} ${_extra} ${SCRATCH} ${CORPUS}
  RESULT_VARIABLE _rc)
file(REMOVE_RECURSE ${SCRATCH})
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TARGET} failed (exit ${_rc}); the input that failed is kept "
                      "under ${ARTIFACTS}*: replay it with `${TARGET} FILE`, fix, and add "
                      "it to ${CORPUS}")
endif()
