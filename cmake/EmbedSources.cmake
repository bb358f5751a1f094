# ravelin_embed_sources(VARIABLE HEADER <include> NAMESPACE <ns> FILES <paths>...)
# Embeds FILES (paths from the project's root, as the views show them) byte for
# byte in a generated source, rebuilt when one of them changes, through
# cmake/EmbedFiles.cmake; the source declares what HEADER declares, in
# NAMESPACE. Sets VARIABLE to the files' full paths and the generated source,
# for the library that compiles the files to list as its sources: the code a
# view shows is then the code that runs.
include_guard(GLOBAL)

function(ravelin_embed_sources variable)
  cmake_parse_arguments(PARSE_ARGV 1 embed "" "HEADER;NAMESPACE" "FILES")
  get_filename_component(stem ${embed_HEADER} NAME_WE)
  set(text ${CMAKE_CURRENT_BINARY_DIR}/generated/${stem}.cpp)
  list(TRANSFORM embed_FILES PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE paths)
  add_custom_command(
    OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${text} -DROOT=${PROJECT_SOURCE_DIR}
            "-DFILES=${embed_FILES}" -DHEADER=${embed_HEADER} -DNAMESPACE=${embed_NAMESPACE}
            -P ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    DEPENDS ${paths} ${PROJECT_SOURCE_DIR}/cmake/EmbedFiles.cmake
    COMMENT "Embedding ${embed_HEADER}'s files"
    VERBATIM)
  set(${variable} ${paths} ${text} PARENT_SCOPE)
endfunction()
