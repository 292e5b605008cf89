# The libraries of the browser build. Emscripten brings its own C and C++ library, GL, OpenAL and
# HTML5 headers; the header-only libraries (glm, nlohmann-json, CLI11, stb) come from Debian's
# /usr/include. That folder as a whole would shadow the sysroot's C headers, so the build sees
# only a folder of links to the few libraries it needs, made here at configure time.
set(tapdrift_debian_include "${CMAKE_BINARY_DIR}/debian-include")
file(MAKE_DIRECTORY "${tapdrift_debian_include}")
foreach(dir glm nlohmann CLI)
  if(NOT IS_DIRECTORY "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: install libglm-dev, nlohmann-json3-dev and libcli11-dev")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${tapdrift_debian_include}/${dir}" SYMBOLIC)
endforeach()
if(NOT EXISTS "/usr/include/stb/stb_truetype.h")
  message(FATAL_ERROR "/usr/include/stb is missing: install libstb-dev")
endif()

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE "${tapdrift_debian_include}")
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE "${tapdrift_debian_include}")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE "${tapdrift_debian_include}")
# /usr/include/stb holds nothing but stb's headers.
add_library(tapdrift_stb INTERFACE)
target_include_directories(tapdrift_stb SYSTEM INTERFACE /usr/include/stb)
# The game runs on the page's one thread: no pthreads (they would need cross-origin isolation).
add_library(Threads::Threads INTERFACE IMPORTED)

# The engine reads its scene data with exceptions for malformed input: keep them catchable, with
# WebAssembly's own exception handling rather than JavaScript wrappers around every call that may
# throw (a launch takes a third of the time, and the module is smaller).
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# Clang 14 takes C++20 coroutines only through <experimental/coroutine> (platform/core/coroutine.h)
# and warns at every coroutine that LLVM 15 will want <coroutine> instead.
add_compile_options(-Wno-deprecated-experimental-coroutine)
