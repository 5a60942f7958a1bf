# yarrow_page_resources(NAME FOLDER...)
#   Compiles every file of the FOLDERs (the pages, stylesheets, scripts and images of src/app/pages;
#   tests add their own pages) into a
#   static library NAME that defines windows::html::compiledPages() (platform/html/PageResource.h).
#   Each file is served at /<file name> with a content type from its extension. Adding or changing a
#   file rebuilds the table; nothing is read from disk at run time.
function(yarrow_page_resources name)
  set(page_files "")
  foreach(folder ${ARGN})
    file(GLOB folder_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${folder}/*")
    list(APPEND page_files ${folder_files})
  endforeach()
  list(SORT page_files)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${output}" "-DFILES=${page_files}"
            -P "${CMAKE_SOURCE_DIR}/cmake/PageResourcesGenerate.cmake"
    DEPENDS ${page_files} "${CMAKE_SOURCE_DIR}/cmake/PageResourcesGenerate.cmake"
    COMMENT "Compiling the pages into ${name}"
    VERBATIM)
  add_library(${name} STATIC "${output}")
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
endfunction()
