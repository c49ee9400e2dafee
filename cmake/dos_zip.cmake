# DITDAHS.ZIP for sysops: DITDAHS.COM, its manual DITDAHS.TXT and the
# FILE_ID.DIZ that BBS file areas show, made with Info-ZIP's zip as any DOS
# unzipper reads it: upper-case 8.3 names, each member stored or deflated, no
# extra fields (-X), no folders (-D), and sizes in the headers, as zip writes
# them to a file it can seek in. Beside it, FREEDOS/DITDAHS.ZIP, the package
# that FreeDOS's package tools (FDNPKG, FDIMPLES) install: the program in
# BIN, the manual in DOC/DITDAHS and the package's description in
# APPINFO/DITDAHS.LSM, its folders as members of their own.
#
# The manual, FILE_ID.DIZ and the description are kept in packaging/dos as
# templates, code page 437 text in CR LF lines, and get the version (and the
# description the date) here. Each member is dated DITDAHS_SOURCE_DATE_EPOCH
# (cmake/version.cmake) in UTC, and has the same permissions whoever builds
# it, so that two builds of one commit give the same zips.
set(DITDAHS_ZIP ${PROJECT_BINARY_DIR}/DITDAHS.ZIP)
set(DITDAHS_DOS_PAPERS ${PROJECT_BINARY_DIR}/packaging/dos)
set(dos_package ${PROJECT_SOURCE_DIR}/packaging/dos)
# The day of the commit, as string(TIMESTAMP) takes it from SOURCE_DATE_EPOCH.
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${DITDAHS_SOURCE_DATE_EPOCH})
string(TIMESTAMP DITDAHS_ENTERED_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
foreach(paper DITDAHS.TXT FILE_ID.DIZ DITDAHS.LSM)
  configure_file(${dos_package}/${paper}.in ${DITDAHS_DOS_PAPERS}/${paper} @ONLY
                 NEWLINE_STYLE CRLF)
endforeach()
set(zip_folder ${PROJECT_BINARY_DIR}/zip)
find_program(ZIP_PROGRAM zip REQUIRED)
find_program(TOUCH_PROGRAM touch REQUIRED)
find_program(CHMOD_PROGRAM chmod REQUIRED)
file(MAKE_DIRECTORY ${zip_folder})
set(members DITDAHS.COM DITDAHS.TXT FILE_ID.DIZ)
add_custom_command(
  OUTPUT ${DITDAHS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${DITDAHS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy ${DITDAHS_COM} ${DITDAHS_DOS_PAPERS}/DITDAHS.TXT
          ${DITDAHS_DOS_PAPERS}/FILE_ID.DIZ ${zip_folder}
  COMMAND ${CHMOD_PROGRAM} 0644 ${members}
  COMMAND ${TOUCH_PROGRAM} -d @${DITDAHS_SOURCE_DATE_EPOCH} ${members}
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -q -9 -X -D ${DITDAHS_ZIP} ${members}
  WORKING_DIRECTORY ${zip_folder}
  DEPENDS ditdahs_dos ${DITDAHS_COM} ${DITDAHS_DOS_PAPERS}/DITDAHS.TXT
          ${DITDAHS_DOS_PAPERS}/FILE_ID.DIZ
  COMMENT "DITDAHS.ZIP")

set(DITDAHS_FREEDOS_ZIP ${PROJECT_BINARY_DIR}/FREEDOS/DITDAHS.ZIP)
set(freedos_folder ${PROJECT_BINARY_DIR}/freedos)
file(MAKE_DIRECTORY ${freedos_folder})
set(freedos_members APPINFO APPINFO/DITDAHS.LSM BIN BIN/DITDAHS.COM DOC DOC/DITDAHS
                    DOC/DITDAHS/DITDAHS.TXT)
add_custom_command(
  OUTPUT ${DITDAHS_FREEDOS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E rm -rf APPINFO BIN DOC ${DITDAHS_FREEDOS_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory APPINFO BIN DOC/DITDAHS ${PROJECT_BINARY_DIR}/FREEDOS
  COMMAND ${CMAKE_COMMAND} -E copy ${DITDAHS_DOS_PAPERS}/DITDAHS.LSM ${freedos_folder}/APPINFO
  COMMAND ${CMAKE_COMMAND} -E copy ${DITDAHS_COM} ${freedos_folder}/BIN
  COMMAND ${CMAKE_COMMAND} -E copy ${DITDAHS_DOS_PAPERS}/DITDAHS.TXT ${freedos_folder}/DOC/DITDAHS
  COMMAND ${CHMOD_PROGRAM} 0755 APPINFO BIN DOC DOC/DITDAHS
  COMMAND ${CHMOD_PROGRAM} 0644 APPINFO/DITDAHS.LSM BIN/DITDAHS.COM DOC/DITDAHS/DITDAHS.TXT
  COMMAND ${TOUCH_PROGRAM} -d @${DITDAHS_SOURCE_DATE_EPOCH} ${freedos_members}
  COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP_PROGRAM} -q -9 -X -k ${DITDAHS_FREEDOS_ZIP}
          ${freedos_members}
  WORKING_DIRECTORY ${freedos_folder}
  DEPENDS ditdahs_dos ${DITDAHS_COM} ${DITDAHS_DOS_PAPERS}/DITDAHS.TXT
          ${DITDAHS_DOS_PAPERS}/DITDAHS.LSM
  COMMENT "FREEDOS/DITDAHS.ZIP")
add_custom_target(ditdahs_zip ALL DEPENDS ${DITDAHS_ZIP} ${DITDAHS_FREEDOS_ZIP})
