# Run at install time: writes the launcher and the desktop entry with the
# installed paths (DESTDIR is left out of the paths they name).
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(QMZ_INSTALLED_PROGRAM_DIR "${prefix}/lib/quil-studio")
set(QMZ_LAUNCHER "${prefix}/bin/quil-studio")
configure_file("${QMZ_DESKTOP_SOURCE}/launcher.in" "${QMZ_DESKTOP_BINARY}/quil-studio" @ONLY)
configure_file("${QMZ_DESKTOP_SOURCE}/quil-studio.desktop.in" "${QMZ_DESKTOP_BINARY}/quil-studio.desktop" @ONLY)
file(INSTALL "${QMZ_DESKTOP_BINARY}/quil-studio" DESTINATION "$ENV{DESTDIR}${prefix}/bin"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(INSTALL "${QMZ_DESKTOP_BINARY}/quil-studio.desktop" DESTINATION "$ENV{DESTDIR}${prefix}/share/applications")
