# bl_language_library(<target> MASTER <de.txt> TABLE <xx.txt> VERSION <v> OUTPUT_DIR <dir>
#                     [OUTPUT_NAME <name>] [OFFSET <n>] [WITH_SOURCES])
# Builds a language library (a shared object loaded at run time) from a translation table with our
# generator langgen. OUTPUT_NAME defaults to the target name; the file is <OUTPUT_DIR>/<name>.so.
function(bl_language_library target)
  cmake_parse_arguments(ARG "WITH_SOURCES" "MASTER;TABLE;VERSION;OUTPUT_DIR;OUTPUT_NAME;OFFSET" "" ${ARGN})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME ${target})
  endif()
  set(options --master ${ARG_MASTER} --table ${ARG_TABLE} --version ${ARG_VERSION})
  if(ARG_OFFSET)
    list(APPEND options --offset ${ARG_OFFSET})
  endif()
  if(ARG_WITH_SOURCES)
    list(APPEND options --with-sources)
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND langgen ${options} --output ${source}
    DEPENDS langgen ${ARG_MASTER} ${ARG_TABLE}
    COMMENT "Language library ${ARG_OUTPUT_NAME}: generating its string table"
    VERBATIM)
  add_library(${target} MODULE ${source})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${ARG_OUTPUT_NAME} LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR}
    CXX_VISIBILITY_PRESET hidden AUTOMOC OFF)
endfunction()
