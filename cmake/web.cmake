# The browser build: build/web/tapdrift.js, tapdrift.wasm and tapdrift.data (the game's data/ and
# the baked font and sprite atlases, at the paths the engine reads them from), the page build/web/index.html
# copied from web/index.html, and from them the page as it is served, build/web/site. Everything comes from Emscripten's own libraries: WebGL 2 through
# its GL library, sound through its OpenAL, input and the canvas through its HTML5 API.
file(GLOB_RECURSE web_sources CONFIGURE_DEPENDS
  src/platform/render/*.cpp src/platform/audio/openal/*.cpp src/host/web/*.cpp)
# The window's audio bridge, tap routing and replays know nothing of GLFW: the page shares them.
list(APPEND web_sources src/host/desktop/audio_bridge.cpp src/host/desktop/tap_router.cpp
  src/host/desktop/replay_window.cpp src/host/desktop/replays.cpp)
# The leaderboard client without its desktop transport: the page talks to the server with fetch.
list(APPEND web_sources src/leaderboard/leaderboard_client.cpp src/leaderboard/client_board.cpp
  src/leaderboard/tickets.cpp
  src/leaderboard/server_origin.cpp)

add_executable(tapdrift ${web_sources})
target_link_libraries(tapdrift PRIVATE tapdrift_replay tapdrift_game tapdrift_host tapdrift_engine tapdrift_stb)

# The font and the sprites go baked (cmake/baked_data.cmake): the page reads their atlases, and the
# phone neither bakes the font's distance field nor rasterises a sprite, nor downloads a font file.
include(cmake/baked_data.cmake)
add_dependencies(tapdrift tapdrift_baked)
# The package's data/ is the game's, its scenes and sound recipes compacted (web/pack_data.mjs).
find_program(TAPDRIFT_NODE node REQUIRED)
file(GLOB_RECURSE tapdrift_data_files CONFIGURE_DEPENDS data/*)
set(tapdrift_packed_stamp "${CMAKE_BINARY_DIR}/packed_data.stamp")
add_custom_command(OUTPUT "${tapdrift_packed_stamp}"
  COMMAND "${TAPDRIFT_NODE}" "${CMAKE_SOURCE_DIR}/web/pack_data.mjs" "${CMAKE_SOURCE_DIR}/data" "${CMAKE_BINARY_DIR}/packed_data"
  COMMAND "${CMAKE_COMMAND}" -E touch "${tapdrift_packed_stamp}"
  DEPENDS ${tapdrift_data_files} web/pack_data.mjs
  VERBATIM)
add_custom_target(tapdrift_packed_data DEPENDS "${tapdrift_packed_stamp}")
add_dependencies(tapdrift tapdrift_packed_data)
set(tapdrift_package "SHELL:--preload-file ${CMAKE_BINARY_DIR}/packed_data@/data"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/baked@/baked")
string(JOIN ";" tapdrift_link_depends "${tapdrift_packed_stamp}" ${TAPDRIFT_BAKED_FILES})

target_link_options(tapdrift PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sENVIRONMENT=web
  -sINITIAL_MEMORY=67108864 -sALLOW_MEMORY_GROWTH=1
  # The smaller allocator: steady play allocates nothing, so its speed shows only at launch.
  -sMALLOC=emmalloc
  # Every browser with WebGL 2 decodes text itself: no fallback decoder in the page.
  -sTEXTDECODER=2
  -lopenal
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_malloc,_free,_tapdrift_read,_tapdrift_interrupted,_tapdrift_ui_rects"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=ccall"
  ${tapdrift_package})
# Closure compiles the page's JavaScript (names shortened, dead code gone). Debian's own Closure
# is too old for this Emscripten: the one from npm (web/package.json, pinned to the release this
# Emscripten's externs were written for), as its native program, or on Java where npm has none
# for the machine.
set(tapdrift_closure_dir "${CMAKE_SOURCE_DIR}/web/node_modules")
set(tapdrift_closure "${tapdrift_closure_dir}/google-closure-compiler-linux/compiler")
if(NOT EXISTS "${tapdrift_closure}")
  find_program(TAPDRIFT_JAVA java)
  set(jar "${tapdrift_closure_dir}/google-closure-compiler-java/compiler.jar")
  if(NOT EXISTS "${jar}" OR NOT TAPDRIFT_JAVA)
    message(FATAL_ERROR "Closure is missing: run `npm ci` in web/ (bash scripts/web.sh does), and on a machine "
      "npm has no native Closure for, install default-jre-headless")
  endif()
  # Emscripten runs Closure as one program: a script that starts Java on the jar.
  set(tapdrift_closure "${CMAKE_BINARY_DIR}/closure-compiler")
  file(WRITE "${tapdrift_closure}" "#!/bin/sh\nexec \"${TAPDRIFT_JAVA}\" -jar \"${jar}\" \"$@\"\n")
  file(CHMOD "${tapdrift_closure}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
endif()
target_link_options(tapdrift PRIVATE "SHELL:--closure 1")
set_target_properties(tapdrift PROPERTIES
  SUFFIX ".js"
  LINK_DEPENDS "${tapdrift_link_depends}"
  # Emscripten's JavaScript passes load acorn from Debian's node modules.
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs;EM_CLOSURE_COMPILER=${tapdrift_closure}")

# Debian's binaryen once more over the linked WebAssembly, to a fixed point: Emscripten's own
# pass stops after one round, and the rounds after it take another 2 KB off a first visit.
find_program(TAPDRIFT_WASM_OPT wasm-opt REQUIRED)
add_custom_command(TARGET tapdrift POST_BUILD
  COMMAND "${TAPDRIFT_WASM_OPT}" --enable-exception-handling --enable-sign-ext --enable-mutable-globals -Oz --converge
    "${CMAKE_BINARY_DIR}/tapdrift.wasm" -o "${CMAKE_BINARY_DIR}/tapdrift.wasm"
  VERBATIM)

# The page: our own shell (Emscripten's HTML output would run its broken minifier).
configure_file(web/index.html "${CMAKE_BINARY_DIR}/index.html" COPYONLY)

# The page as it is served (build/web/site, web/stage.mjs): hashed names, the loading bar's sizes,
# the icons, the web app manifest, the service worker and the precompressed copies.
# TAPDRIFT_LEADERBOARD names the leaderboard server the page talks to (a URL, or same-origin);
# empty: none.
set(TAPDRIFT_LEADERBOARD "" CACHE STRING "The page's leaderboard server: http(s)://HOST[:PORT], same-origin, or empty")
set(tapdrift_stage_options)
if(TAPDRIFT_LEADERBOARD)
  set(tapdrift_stage_options --leaderboard "${TAPDRIFT_LEADERBOARD}")
endif()
file(GLOB tapdrift_screenshots CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/screenshots/*.png")
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/site/index.html"
  COMMAND "${TAPDRIFT_NODE}" "${CMAKE_SOURCE_DIR}/web/stage.mjs" "${CMAKE_BINARY_DIR}" "${CMAKE_BINARY_DIR}/site"
    ${tapdrift_stage_options}
  DEPENDS tapdrift "${CMAKE_BINARY_DIR}/index.html" web/stage.mjs web/service_worker.js ${tapdrift_screenshots}
  VERBATIM)
add_custom_target(tapdrift_site ALL DEPENDS "${CMAKE_BINARY_DIR}/site/index.html")

# The headless simulator for Node.js (build/web/tapdrift-sim.js): `tapdrift sim` compiled as the
# page is, reading scripts and scenes from the real file system, so a scenario can be run both
# natively and as WebAssembly and the two outputs compared line for line.
file(GLOB_RECURSE web_tool_sources CONFIGURE_DEPENDS src/tools/*.cpp)
add_library(tapdrift_web_tools OBJECT ${web_tool_sources})
target_link_libraries(tapdrift_web_tools PUBLIC tapdrift_game tapdrift_host tapdrift_engine)
# It carries the engine's sample behaviours (tests/support) too, for the engine's own scenarios; the
# page never does.
add_executable(tapdrift_sim src/main.cpp src/cli/command_line.cpp tests/support/sample_behaviours.cpp)
target_include_directories(tapdrift_sim PRIVATE tests)
target_link_libraries(tapdrift_sim PRIVATE tapdrift_web_tools tapdrift_replay tapdrift_game tapdrift_host tapdrift_engine CLI11::CLI11)
target_compile_definitions(tapdrift_sim PRIVATE TAPDRIFT_VERSION="${PROJECT_VERSION}")
# Node 20 has a fetch() that cannot read files: compile the module synchronously from the file.
target_link_options(tapdrift_sim PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
  -sWASM_ASYNC_COMPILATION=0)
set_target_properties(tapdrift_sim PROPERTIES
  OUTPUT_NAME "tapdrift-sim"
  SUFFIX ".js"
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")
