# Unity builds by folder: the files of one source folder are compiled together, a few at
# a time, so the heavy headers (the test framework, the JSON library, the standard
# library) are parsed and their templates instantiated once per group instead of once
# per file. That is most of the build's time on a small machine. Names at file scope
# (anonymous namespaces included) must therefore differ between the files of a folder.
# Groups never cross a folder, so a new file can only clash with its neighbours.
# Generated sources, sources outside `base` and the folders named after EXCEPT (relative
# to `base`; their files share names on purpose, such as a command file's row table) keep
# a unit of their own per file.
set(CORVANTIX_UNITY ON CACHE BOOL "Compile the files of a folder together (unity build)")
set(CORVANTIX_UNITY_GROUP_SIZE 16 CACHE STRING "Most files compiled together in one unit")

function(corvantix_unity_by_folder target base)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCEPT")
  if(NOT CORVANTIX_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(grouped "")
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX base "${path}" NORMALIZE inside)
    get_source_file_property(generated "${path}" TARGET_DIRECTORY ${target} GENERATED)
    get_source_file_property(skip "${path}" TARGET_DIRECTORY ${target}
                             SKIP_UNITY_BUILD_INCLUSION)
    cmake_path(GET path PARENT_PATH dir)
    file(RELATIVE_PATH rel "${base}" "${dir}")
    if(inside AND path MATCHES "\\.(cpp|cc)$" AND NOT generated AND NOT skip
       AND NOT rel IN_LIST arg_EXCEPT)
      list(APPEND grouped "${path}")
    endif()
  endforeach()
  list(SORT grouped)
  set(folder "")
  set(count 0)
  set(chunk 0)
  foreach(path IN LISTS grouped)
    cmake_path(GET path PARENT_PATH dir)
    if(NOT dir STREQUAL folder)
      set(folder "${dir}")
      set(count 0)
      set(chunk 0)
    elseif(count EQUAL CORVANTIX_UNITY_GROUP_SIZE)
      set(count 0)
      math(EXPR chunk "${chunk} + 1")
    endif()
    math(EXPR count "${count} + 1")
    file(RELATIVE_PATH rel "${base}" "${dir}")
    string(MAKE_C_IDENTIFIER "${rel}_${chunk}" group)
    set_source_files_properties("${path}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP
                                                                                "${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
