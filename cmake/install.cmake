# `cmake --install`: the program in PREFIX/bin, its data in PREFIX/share/tapdrift (found from the
# program's own place), the desktop entry, the icons, the AppStream metadata and the manual page.
# CPack makes the Debian package of it (scripts/package.sh builds and checks one).
include(GNUInstallDirs)
set(tapdrift_app_id org.tapdrift.Tapdrift)
set(tapdrift_share "${CMAKE_INSTALL_DATADIR}/tapdrift")

# Debian keeps games in /usr/games (scripts/package.sh says so); the data is found from either.
set(TAPDRIFT_INSTALL_BINDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING "Where `cmake --install` puts the program")
install(TARGETS tapdrift RUNTIME DESTINATION "${TAPDRIFT_INSTALL_BINDIR}")
install(DIRECTORY data/scenes data/sprites data/sounds DESTINATION "${tapdrift_share}"
  PATTERN "*.md" EXCLUDE)
if(tapdrift_has_window)
  install(FILES ${TAPDRIFT_BAKED_FILES} DESTINATION "${tapdrift_share}/baked")
endif()

# The manual page, written from the command line's own definitions and compressed as Debian wants.
find_program(TAPDRIFT_GZIP gzip REQUIRED)
add_custom_command(OUTPUT "${TAPDRIFT_MAN_PAGE}.gz"
  COMMAND "${TAPDRIFT_GZIP}" -9 -n -c "${TAPDRIFT_MAN_PAGE}" > "${TAPDRIFT_MAN_PAGE}.gz"
  DEPENDS "${TAPDRIFT_MAN_PAGE}" VERBATIM)
add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/changelog.gz"
  COMMAND "${TAPDRIFT_GZIP}" -9 -n -c "${CMAKE_SOURCE_DIR}/packaging/changelog" > "${CMAKE_BINARY_DIR}/changelog.gz"
  DEPENDS packaging/changelog VERBATIM)
add_custom_target(tapdrift_install_files ALL DEPENDS "${TAPDRIFT_MAN_PAGE}.gz" "${CMAKE_BINARY_DIR}/changelog.gz")
install(FILES "${TAPDRIFT_MAN_PAGE}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
install(FILES packaging/copyright "${CMAKE_BINARY_DIR}/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}")

install(FILES packaging/${tapdrift_app_id}.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES packaging/${tapdrift_app_id}.metainfo.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES packaging/${tapdrift_app_id}.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# The same drawing at the sizes menus ask for, drawn by ImageMagick.
find_program(TAPDRIFT_CONVERT NAMES convert-im6.q16 convert)
if(TAPDRIFT_CONVERT)
  set(tapdrift_icons "")
  foreach(size 48 64 128 256)
    # The drawing is 100 units wide: the scale is size/100, written out with two decimals.
    math(EXPR whole "${size} / 100")
    math(EXPR hundredths "${size} % 100")
    string(LENGTH "${hundredths}" digits)
    if(digits EQUAL 1)
      set(hundredths "0${hundredths}")
    endif()
    set(scale "${whole}.${hundredths}")
    set(png "${CMAKE_BINARY_DIR}/icons/${size}/${tapdrift_app_id}.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/icons/${size}"
      COMMAND "${TAPDRIFT_CONVERT}" -size ${size}x${size} "xc:#8fd3f4"
        -draw "scale ${scale},${scale} fill #e62020 polygon 45,30 55,30 80,100 20,100 fill #141414 circle 50,62 50,73"
        -strip "PNG32:${png}"
      DEPENDS packaging/${tapdrift_app_id}.svg VERBATIM)
    list(APPEND tapdrift_icons "${png}")
    install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
  endforeach()
  add_custom_target(tapdrift_icons ALL DEPENDS ${tapdrift_icons})
endif()

# The leaderboard server's systemd unit (deploy/tapdrift-serve.service), naming the program where
# this install puts it.
if(TARGET tapdrift_server)
  file(READ "${CMAKE_SOURCE_DIR}/deploy/tapdrift-serve.service" tapdrift_unit)
  if(IS_ABSOLUTE "${TAPDRIFT_INSTALL_BINDIR}")
    set(tapdrift_unit_exe "${TAPDRIFT_INSTALL_BINDIR}/tapdrift")
  else()
    set(tapdrift_unit_exe "${CMAKE_INSTALL_PREFIX}/${TAPDRIFT_INSTALL_BINDIR}/tapdrift")
  endif()
  string(REPLACE "ExecStart=/usr/games/tapdrift " "ExecStart=${tapdrift_unit_exe} " tapdrift_unit "${tapdrift_unit}")
  file(WRITE "${CMAKE_BINARY_DIR}/tapdrift-serve.service" "${tapdrift_unit}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/deploy/tapdrift-serve.service")
  install(FILES "${CMAKE_BINARY_DIR}/tapdrift-serve.service" DESTINATION lib/systemd/system)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tapdrift)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "The Tapdrift developers <developers@tapdrift.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3D arcade game: steer a ball down a scrolling track with one tap")
set(CPACK_PACKAGE_DESCRIPTION "The ball stays in place while the track scrolls toward it; a tap reverses
the steering; each segment ends in a jump to the next, lower one. Every run
is kept as a replay, and tapdrift serve runs a leaderboard server that
computes each submitted run again before it counts.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GLFW opens libEGL when it makes the window, which Mesa's EGL and drivers then serve.
set(CPACK_DEBIAN_PACKAGE_DEPENDS libegl1)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libegl-mesa0, libgl1-mesa-dri")
# The server opens libpq when it first connects to PostgreSQL; SQLite needs nothing more.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libpq5)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
include(CPack)
