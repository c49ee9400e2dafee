# add_dos_program(TARGET FILE.COM [EXCLUDE_FROM_ALL] SOURCES FILE ...
# LIBRARIES ROOM ...): a .COM program of the DOS build, its start code and
# runtime from the DOS host's room, linked into one segment and no larger
# than 60 KB; with EXCLUDE_FROM_ALL, built only when a build asks for its
# target.
set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/src/host/dos/dos.ld)

function(add_dos_program target image)
  cmake_parse_arguments(PARSE_ARGV 2 program "EXCLUDE_FROM_ALL" "" "SOURCES;LIBRARIES")
  if(program_EXCLUDE_FROM_ALL)
    add_executable(${target} EXCLUDE_FROM_ALL ${program_SOURCES})
  else()
    add_executable(${target} ${program_SOURCES})
  endif()
  target_link_libraries(${target} PRIVATE ${program_LIBRARIES})
  target_link_options(${target} PRIVATE -T ${DOS_LINKER_SCRIPT})
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${DOS_LINKER_SCRIPT} SUFFIX .elf)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${DOS_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${image}
    COMMAND ${CMAKE_COMMAND} -DFILE=${image} -DLIMIT=61440
            -P ${PROJECT_SOURCE_DIR}/cmake/check_size.cmake
    BYPRODUCTS ${image}
    COMMENT "${image}")
endfunction()
