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

# The time of every time stamp in the packages: SOURCE_DATE_EPOCH when it is
# given, as reproducible builds set it, and otherwise the time of the commit
# built, so that two builds of one commit, wherever and whenever they run,
# give the same DITDAHS.ZIP and the same Debian package. A file's time in the
# source tree never counts: a fresh clone's are the time of the clone.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DITDAHS_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE DITDAHS_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE git_failed ERROR_QUIET)
    # A new commit configures the build again (its reflog of HEAD grows).
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute
                            --git-path logs/HEAD
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(head_log AND EXISTS ${head_log})
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${head_log})
    endif()
  endif()
  if(NOT GIT_FOUND OR git_failed OR NOT DITDAHS_SOURCE_DATE_EPOCH)
    string(TIMESTAMP DITDAHS_SOURCE_DATE_EPOCH "%s" UTC)
    message(STATUS "Not a git checkout and no SOURCE_DATE_EPOCH: the packages are dated now")
  endif()
endif()
if(NOT DITDAHS_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: ${DITDAHS_SOURCE_DATE_EPOCH}")
endif()
