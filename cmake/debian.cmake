# What the Debian packages of both builds share: who makes them, where they
# belong, the changelog as Debian keeps it (compressed, for
# share/doc/PACKAGE) and their time stamps. Every time stamp in a package is
# the commit's (DITDAHS_SOURCE_DATE_EPOCH, cmake/version.cmake), unless
# SOURCE_DATE_EPOCH is set when cpack runs: so two builds of one commit give
# the same package. The build that includes it names its package and its
# files, then includes CPack.
include(GNUInstallDirs)

find_program(GZIP_PROGRAM gzip REQUIRED)
set(DITDAHS_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(
  OUTPUT ${DITDAHS_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${DITDAHS_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
add_custom_target(ditdahs_changelog ALL DEPENDS ${DITDAHS_CHANGELOG})

set(CPACK_PACKAGE_VENDOR "The DITDAHS developers")
set(CPACK_PACKAGE_CONTACT "The DITDAHS developers <ditdahs@users.noreply.github.com>")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/ditdahs/ditdahs")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/packaging/cpack_dates.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} @ONLY CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @DITDAHS_SOURCE_DATE_EPOCH@)
endif()
]])
