# The web build, made with emscripten (emcmake cmake --preset web): the same
# saver and platform with the page's backend, as orvale.html, orvale.js and
# orvale.wasm. The desktop's backends, files, locks and fonts stay out.
platform_sources(PLATFORM_SOURCES ${PLATFORM_SHARED_DIRS} ${PLATFORM_WEB_DIRS})

# Debian's emscripten finds the modules of its JavaScript optimiser (used
# from -O1 on) only through NODE_PATH.
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

add_executable(orvale ${PLATFORM_SOURCES} ${CORE_SOURCES})
target_include_directories(orvale PRIVATE src)
# The page and what it loads, apart from the rest of the build, to be served.
set(WEB_SITE_DIR ${CMAKE_BINARY_DIR}/site)
set_target_properties(orvale PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${WEB_SITE_DIR})
target_link_options(orvale PRIVATE
  # The platform's waits sleep in the browser's event loop.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=131072
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sENVIRONMENT=web -sFILESYSTEM=0
  -sEXPORTED_FUNCTIONS=_main,_malloc,_free)

# Our own page, not emscripten's shell; as index.html too, so that the
# site's root address opens the saver on any web server.
configure_file(web/orvale.html ${WEB_SITE_DIR}/orvale.html COPYONLY)
configure_file(web/orvale.html ${WEB_SITE_DIR}/index.html COPYONLY)
