# cpack -G DEB in the DOS build: ditdahs-dos_VERSION_all.deb, DITDAHS.COM for
# a board that runs in DOSBox, DOSBox-X or dosemu2 on Linux, with its manual
# and FILE_ID.DIZ as DITDAHS.ZIP holds them, in share/ditdahs-dos; the
# licence and the changelog in share/doc/ditdahs-dos.
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)

install(FILES ${DITDAHS_COM} ${DITDAHS_DOS_PAPERS}/DITDAHS.TXT ${DITDAHS_DOS_PAPERS}/FILE_ID.DIZ
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ditdahs-dos)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${DITDAHS_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/ditdahs-dos)

set(CPACK_PACKAGE_NAME ditdahs-dos)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE all)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Morse code pages for RemoteAccess, the DOS program")
set(CPACK_PACKAGE_DESCRIPTION
    "DITDAHS.COM writes RemoteAccess's page sound PAGE.RA so that a page keys
the caller's name in Morse code. RemoteAccess is a DOS program: this is the
build of ditdahs that a board run in DOSBox, DOSBox-X or dosemu2 starts,
with its manual DITDAHS.TXT and the FILE_ID.DIZ of BBS file areas, in
/usr/share/ditdahs-dos, to copy into the board's folder.")
include(CPack)
