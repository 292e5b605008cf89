# The leaderboard server (`tapdrift serve`): Boost.Beast on Asio (header-only) for its HTTP, SQLite
# and libpq (opened at run time) for storage, libcrypto for SHA-256, libseccomp for the verifier's
# workers; cpp-httplib for the game's leaderboard client. Without those packages the command says it is missing
# and the rest builds.
option(TAPDRIFT_SERVER "Build the leaderboard server into tapdrift" ON)
if(TAPDRIFT_SERVER)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(SQLITE3 IMPORTED_TARGET sqlite3)
  pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
  pkg_check_modules(LIBCRYPTO IMPORTED_TARGET libcrypto)
  find_package(Boost 1.74)
  find_package(Threads REQUIRED)
  # The verifier's workers shut themselves into a system call filter.
  pkg_check_modules(LIBSECCOMP IMPORTED_TARGET libseccomp)
  if(HTTPLIB_FOUND AND SQLITE3_FOUND AND LIBPQ_FOUND AND LIBCRYPTO_FOUND AND Boost_FOUND AND LIBSECCOMP_FOUND)
    file(GLOB server_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/server/*.cpp)
    add_library(tapdrift_server OBJECT ${server_sources})
    target_link_libraries(tapdrift_server PUBLIC tapdrift_host tapdrift_engine
      Boost::headers Threads::Threads PkgConfig::SQLITE3 PkgConfig::LIBCRYPTO PkgConfig::LIBSECCOMP ${CMAKE_DL_LIBS}
      # The load driver and the tests talk to the server with cpp-httplib's client.
      PkgConfig::HTTPLIB)
    # libpq's header only: the library is opened when a PostgreSQL store is (pq_library.cpp), so
    # neither it nor what it pulls in is mapped at every launch of the game.
    target_include_directories(tapdrift_server PUBLIC ${LIBPQ_INCLUDE_DIRS})
    target_compile_definitions(tapdrift_server PUBLIC TAPDRIFT_HAS_SERVER=1)
    target_link_libraries(tapdrift PRIVATE tapdrift_server)
    # The game's leaderboard client with its desktop transport (HTTP on a worker thread).
    file(GLOB leaderboard_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/leaderboard/*.cpp)
    add_library(tapdrift_leaderboard OBJECT ${leaderboard_sources})
    target_link_libraries(tapdrift_leaderboard PUBLIC tapdrift_engine PkgConfig::HTTPLIB)
    target_compile_definitions(tapdrift_leaderboard PUBLIC TAPDRIFT_HAS_LEADERBOARD=1)
    # The window submits through it (`tapdrift play --leaderboard URL`): whatever links the
    # window links the client's objects too.
    if(TARGET tapdrift_present)
      target_link_libraries(tapdrift_present PUBLIC tapdrift_leaderboard)
      target_sources(tapdrift_present INTERFACE $<TARGET_OBJECTS:tapdrift_leaderboard>)
    endif()
  else()
    message(WARNING "tapdrift serve is left out: cpp-httplib, Boost, SQLite, libpq, libcrypto or libseccomp is missing (scripts/deps.sh)")
  endif()
endif()
