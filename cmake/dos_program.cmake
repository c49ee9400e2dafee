# add_dos_program(TARGET FILE.COM SOURCES FILE ... LIBRARIES ROOM ...): a .COM
# program of the DOS build, its start code and runtime from the DOS host's
# room, linked into one segment and no larger than 60 KB.
set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/src/host/dos/dos.ld)

function(add_dos_program target image)
  cmake_parse_arguments(PARSE_ARGV 2 program "" "" "SOURCES;LIBRARIES")
  add_executable(${target} ${program_SOURCES})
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
