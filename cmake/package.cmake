# cpack -G DEB: the package of the maker and both stubs, with what Debian asks of a package
# beside them (copyright, changelog, the reasons for what lintian would flag).
set(STOWLY_MAINTAINER "Stowly developers <developers@stowly.example.org>" CACHE STRING
    "The package's maintainer: name and mail address")
set(PACKAGE_FILES ${CMAKE_SOURCE_DIR}/cmake/package)
# Compressed when the build is configured, so an install needs no build step for it.
configure_file(${PACKAGE_FILES}/changelog.in ${CMAKE_BINARY_DIR}/package/changelog @ONLY)
execute_process(COMMAND gzip -9 -n -f -k ${CMAKE_BINARY_DIR}/package/changelog)
install(FILES ${PACKAGE_FILES}/copyright ${CMAKE_BINARY_DIR}/package/changelog.gz DESTINATION share/doc/stowly)
install(FILES ${PACKAGE_FILES}/lintian-overrides DESTINATION share/lintian/overrides RENAME stowly)

set(CPACK_PACKAGE_NAME stowly)
set(CPACK_PACKAGE_VENDOR "Stowly")
set(CPACK_PACKAGE_CONTACT "${STOWLY_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes self-extracting ZIP programs for Linux and Windows")
set(CPACK_PACKAGE_DESCRIPTION "stowly-mksfx turns a folder or a ZIP archive into one executable file that
unpacks itself: run, it shows a dialog in X11 or in the terminal (or unpacks
unattended), extracts the archive below the chosen folder and can start a
command there afterwards. Every ZIP tool can still list and unpack the file.
.
The self-extractors start on any Linux system with glibc 2.17 or newer, on
x86-64 and on aarch64 (arm64) machines, without X11 and without any other
library, and on Windows 10 and 11, where the dialog is the system's own; the
package carries the stub for each.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The dependencies are those of the programs for this machine (the aarch64 stub runs elsewhere),
# found where they were linked: in the build root, against Debian 11, for the released ones.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/package_depends.cmake)
set(CPACK_STOWLY_OWN_PROGRAMS ${BIN}/stowly-mksfx ${BIN}/stowly-sfx-${STOWLY_ARCH})
if(STOWLY_PORTABLE_STUB)
  set(CPACK_STOWLY_DEPENDS_FILE ${CMAKE_BINARY_DIR}/portable/depends)
endif()
include(CPack)
