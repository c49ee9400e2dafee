# The version of DITDAHS is the project's (project(... VERSION) in
# CMakeLists.txt), and everything that shows it takes it from there: one
# generated header for every build, common/version.h, which a room finds
# beside its own files; the DOS manual and FILE_ID.DIZ (cmake/dos_zip.cmake);
# the Debian package (cmake/install.cmake); and the file VERSION in the build
# folder, for scripts.
set(DITDAHS_SHORT_VERSION "v${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(DITDAHS_GENERATED ${PROJECT_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${DITDAHS_GENERATED}/common/version.h @ONLY)
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/VERSION CONTENT "${PROJECT_VERSION}\n")

