# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package, made by CPack from what `cmake --install` lays out (`make deb`).
# Its dependencies come from dpkg-shlibdeps, the programs are stripped, and the copyright and
# changelog sit where Debian keeps them.
set(QUORVAN_PACKAGE_NAME quorvan-viewer)
set(QUORVAN_PACKAGE_CONTACT "Quorvan Systems <packages@quorvan.example>" CACHE STRING
    "Maintainer named in the package")

# Debian's documentation files. The changelog's date is the release date, so that two builds
# of one version give the same package.
set(docdir ${CMAKE_INSTALL_DATADIR}/doc/${QUORVAN_PACKAGE_NAME})
set(doc_out ${CMAKE_BINARY_DIR}/package-doc)
execute_process(COMMAND date -u -R -d "${QUORVAN_RELEASE_DATE} 12:00:00"
                OUTPUT_VARIABLE QUORVAN_RELEASE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${doc_out}/changelog @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${doc_out}/copyright @ONLY)
add_custom_command(OUTPUT ${doc_out}/changelog.gz
                   COMMAND gzip -9nkf ${doc_out}/changelog
                   DEPENDS ${doc_out}/changelog VERBATIM)
add_custom_target(package-doc ALL DEPENDS ${doc_out}/changelog.gz)
install(FILES ${doc_out}/copyright ${doc_out}/changelog.gz DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QUORVAN_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvan Systems")
set(CPACK_PACKAGE_CONTACT ${QUORVAN_PACKAGE_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer and player for CCTV DVR recordings")
set(CPACK_PACKAGE_DESCRIPTION
    "QuorvanPro Viewer plays the recordings of CCTV digital video recorders
(.ZRF files, raw DVR hard disks and disk images), one to sixteen cameras at
once, with sound, and saves snapshots, AVI and MP4 files. In Client mode it
connects to a DVR over the network, shows its cameras live and records the
live stream.
.
The package also holds zrf, the command-line tool that summarises, cuts,
decodes and exports recordings, and dvr-sim, a DVR emulator for trying
Client mode.")
# Stripped; `make deb` keeps the debug info apart, by build id, in build-deb/debug. (CPack's
# own debug-symbol package lists its files by their build paths, which dpkg rejects.)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUORVAN_PRODUCT_PAGE_URL})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (standard buttons, file dialogs) in Russian; the program runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
# dpkg's own layout: directories 0755, files 0644, programs 0755.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
