# What every launch would otherwise make the same way, made once at build time by a host program
# (tools/bake, the game's own font baker and sprite rasteriser): ${CMAKE_BINARY_DIR}/baked/font.atlas
# and sprites.atlas, which the hosts read from baked/ beside the executable (the page: its package's
# /baked). The target tapdrift_baked makes them; TAPDRIFT_BAKED_FILES names them.
set(tapdrift_bake_sources tools/bake/bake_main.cpp src/platform/render/font.cpp src/platform/render/font_file.cpp
  src/platform/render/sprite_atlas.cpp src/platform/render/sprite_file.cpp src/platform/render/mip_chain.cpp
  src/platform/render/baked_bytes.cpp src/platform/core/content_hash.cpp)
if(EMSCRIPTEN)
  # The browser build's compiler makes WebAssembly: the baker is compiled for this machine apart.
  find_program(TAPDRIFT_HOST_CXX NAMES c++ g++ REQUIRED)
  set(tapdrift_bake "${CMAKE_BINARY_DIR}/host/tapdrift-bake")
  list(TRANSFORM tapdrift_bake_sources PREPEND "${CMAKE_SOURCE_DIR}/" OUTPUT_VARIABLE tapdrift_bake_paths)
  add_custom_command(OUTPUT "${tapdrift_bake}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/host"
    COMMAND "${TAPDRIFT_HOST_CXX}" -std=c++20 -O2 -ffp-contract=off -DGLM_FORCE_RADIANS -DGLM_ENABLE_EXPERIMENTAL
      "-I${CMAKE_SOURCE_DIR}/src" -I/usr/include/stb ${tapdrift_bake_paths} -o "${tapdrift_bake}"
    DEPENDS ${tapdrift_bake_paths} src/platform/render/font.h src/platform/render/sprite_atlas.h
      src/platform/render/baked_bytes.h src/platform/core/content_hash.h
    VERBATIM)
else()
  add_executable(tapdrift_bake ${tapdrift_bake_sources})
  target_include_directories(tapdrift_bake PRIVATE src /usr/include/stb)
  target_link_libraries(tapdrift_bake PRIVATE glm::glm nlohmann_json::nlohmann_json)
  target_compile_definitions(tapdrift_bake PRIVATE GLM_FORCE_RADIANS GLM_ENABLE_EXPERIMENTAL)
  set_target_properties(tapdrift_bake PROPERTIES OUTPUT_NAME tapdrift-bake)
  set(tapdrift_bake tapdrift_bake)
endif()

set(tapdrift_font_files /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
file(GLOB tapdrift_sprite_recipes CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/data/sprites/*.json")
set(TAPDRIFT_BAKED_FILES "${CMAKE_BINARY_DIR}/baked/font.atlas" "${CMAKE_BINARY_DIR}/baked/sprites.atlas")
add_custom_command(OUTPUT ${TAPDRIFT_BAKED_FILES}
  COMMAND ${tapdrift_bake} ${tapdrift_font_files} "${CMAKE_SOURCE_DIR}/data/sprites" "${CMAKE_BINARY_DIR}/baked"
  DEPENDS ${tapdrift_bake} ${tapdrift_font_files} ${tapdrift_sprite_recipes}
  VERBATIM)
add_custom_target(tapdrift_baked ALL DEPENDS ${TAPDRIFT_BAKED_FILES})
