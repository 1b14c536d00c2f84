# The Unicode case tables behind src/core/unicode_case.h: generated at build time from
# the character database of Debian's unicode-data package into a source of
# corvantix_core. Included from the top-level CMakeLists.txt after corvantix_core is
# defined.

set(CORVANTIX_UNICODE_DATA_DIR /usr/share/unicode
    CACHE PATH "Folder with UnicodeData.txt, SpecialCasing.txt and DerivedCoreProperties.txt")
set(CORVANTIX_UNICODE_DATA_FILES
    ${CORVANTIX_UNICODE_DATA_DIR}/UnicodeData.txt
    ${CORVANTIX_UNICODE_DATA_DIR}/SpecialCasing.txt
    ${CORVANTIX_UNICODE_DATA_DIR}/DerivedCoreProperties.txt)
foreach(data_file IN LISTS CORVANTIX_UNICODE_DATA_FILES)
  if(NOT EXISTS ${data_file})
    message(FATAL_ERROR "${data_file} is missing: install the unicode-data package "
                        "(apt-get install unicode-data) or set CORVANTIX_UNICODE_DATA_DIR")
  endif()
endforeach()

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(CORVANTIX_UNICODE_GENERATOR ${CMAKE_SOURCE_DIR}/tools/unicode/gen_case_tables.py)
set(CORVANTIX_UNICODE_CASE_SOURCE ${CMAKE_BINARY_DIR}/generated/unicode_case_tables.cpp)
add_custom_command(
  OUTPUT ${CORVANTIX_UNICODE_CASE_SOURCE}
  COMMAND Python3::Interpreter ${CORVANTIX_UNICODE_GENERATOR} ${CORVANTIX_UNICODE_DATA_DIR}
          ${CORVANTIX_UNICODE_CASE_SOURCE}
  DEPENDS ${CORVANTIX_UNICODE_GENERATOR} ${CORVANTIX_UNICODE_DATA_FILES}
  COMMENT "Generating the Unicode case tables"
  VERBATIM)
target_sources(corvantix_core PRIVATE ${CORVANTIX_UNICODE_CASE_SOURCE})

# The character classes behind src/core/unicode_class.h, from the same database.
set(CORVANTIX_UNICODE_CLASS_GENERATOR ${CMAKE_SOURCE_DIR}/tools/unicode/gen_class_tables.py)
set(CORVANTIX_UNICODE_CLASS_SOURCE ${CMAKE_BINARY_DIR}/generated/unicode_class_tables.cpp)
add_custom_command(
  OUTPUT ${CORVANTIX_UNICODE_CLASS_SOURCE}
  COMMAND Python3::Interpreter ${CORVANTIX_UNICODE_CLASS_GENERATOR} ${CORVANTIX_UNICODE_DATA_DIR}
          ${CORVANTIX_UNICODE_CLASS_SOURCE}
  DEPENDS ${CORVANTIX_UNICODE_CLASS_GENERATOR} ${CORVANTIX_UNICODE_GENERATOR}
          ${CORVANTIX_UNICODE_DATA_DIR}/UnicodeData.txt ${CORVANTIX_UNICODE_DATA_DIR}/PropList.txt
          ${CORVANTIX_UNICODE_DATA_DIR}/DerivedCoreProperties.txt
  COMMENT "Generating the Unicode character-class tables"
  VERBATIM)
target_sources(corvantix_core PRIVATE ${CORVANTIX_UNICODE_CLASS_SOURCE})
