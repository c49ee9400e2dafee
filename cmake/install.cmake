# What `cmake --install` and the Debian package put where: the programs in
# bin, the manual pages (compressed, as Debian keeps them) in share/man/man1,
# the README, the licence and the package's own papers in share/doc/ditdahs,
# and the notes the README links to in share/doc/ditdahs/doc.
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

set(manual_pages ditdahs.1 ditdahs-preview.1)
set(compressed_pages)
foreach(page IN LISTS manual_pages)
  set(source ${PROJECT_SOURCE_DIR}/man/${page})
  set(copy ${PROJECT_BINARY_DIR}/man/man1/${page})
  add_custom_command(
    OUTPUT ${copy} ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${GZIP_PROGRAM} -9nc ${source} > ${copy}.gz
    DEPENDS ${source}
    COMMENT "Manual page ${page}")
  list(APPEND compressed_pages ${copy}.gz)
endforeach()
add_custom_target(ditdahs_papers ALL DEPENDS ${compressed_pages})
# Whatever builds the programs builds what the install puts beside them, so
# that `cmake --install` works after a build of the programs alone.
add_dependencies(ditdahs ditdahs_papers ditdahs_changelog)
add_dependencies(ditdahs-preview ditdahs_papers ditdahs_changelog)

install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md LICENSE packaging/copyright ${DITDAHS_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES doc/behaviour.md doc/dos.md doc/development.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)

# cpack -G DEB in a release build: ditdahs_VERSION_ARCH.deb.
set(CPACK_PACKAGE_NAME ditdahs)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morse code pages for RemoteAccess bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION
    "When a caller pages the sysop, RemoteAccess plays the page sound in PAGE.RA.
ditdahs writes that file so that the page keys the caller's name in Morse
code, at the speed and pitch the sysop chooses, with the word VIP keyed first
for callers on the VIP list VIP.CTL. ditdahs-preview renders a page as a WAV
file and reads back the text it keys.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
