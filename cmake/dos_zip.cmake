# DITDAHS.ZIP for sysops: DITDAHS.COM, its manual DITDAHS.TXT and the
# FILE_ID.DIZ that BBS file areas show, made with Info-ZIP's zip as any DOS
# unzipper reads it: upper-case 8.3 names, each member stored or deflated, no
# extra fields (-X), no folders (-D), and sizes in the headers, as zip writes
# them to a file it can seek in.
#
# The manual and FILE_ID.DIZ are kept in packaging/dos as templates, code
# page 437 text in CR LF lines, and get the version here. Each member is
# dated DITDAHS_SOURCE_DATE_EPOCH (cmake/version.cmake) in UTC, and has the
# same permissions whoever builds it, so that two builds of one commit give
# the same zip.
set(DITDAHS_ZIP ${PROJECT_BINARY_DIR}/DITDAHS.ZIP)
set(DITDAHS_DOS_PAPERS ${PROJECT_BINARY_DIR}/packaging/dos)
set(dos_package ${PROJECT_SOURCE_DIR}/packaging/dos)
foreach(paper DITDAHS.TXT FILE_ID.DIZ)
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
add_custom_target(ditdahs_zip ALL DEPENDS ${DITDAHS_ZIP})
