# The web site: both programs in one WebAssembly module (demos.js, demos.wasm)
# beside the pages, in ${CMAKE_CURRENT_BINARY_DIR}/site, ready to serve as it is.
set(site ${CMAKE_CURRENT_BINARY_DIR}/site)

add_executable(demos demos_main.cpp)
target_link_libraries(demos PRIVATE platform_web distance_demo_core flat_demo_core)
set_target_properties(demos PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${site})
# main is not used: the page starts the program it shows with ccall, which
# with Asyncify gives a promise of the exit code.
target_link_options(demos PRIVATE
  -sENVIRONMENT=web
  -sINVOKE_RUN=0
  -sEXPORTED_FUNCTIONS=_demos_run
  -sEXPORTED_RUNTIME_METHODS=ccall)

# The files are copied as they are, the programs' pages made from one
# template; a change to any is picked up by the next build.
foreach(file index.html pc.js screen.js site.css)
  configure_file(${file} ${site}/${file} COPYONLY)
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS pages.cmake)
include(pages.cmake)
