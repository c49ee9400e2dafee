# add_dos_program(TARGET FILE.COM SOURCE ...): a .COM program of the DOS
# build, with the DOS runtime, in one segment, no larger than 60 KB.
set(DOS_LINKER_SCRIPT ${PROJECT_SOURCE_DIR}/src/host/dos/dos.ld)

function(add_dos_program target image)
  add_executable(${target} ${ARGN} ${PROJECT_SOURCE_DIR}/src/host/dos/runtime.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${target} PRIVATE -T ${DOS_LINKER_SCRIPT} --gc-sections -m elf_i386)
  set_target_properties(${target} PROPERTIES LINK_DEPENDS ${DOS_LINKER_SCRIPT} SUFFIX .elf)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${DOS_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${image}
    COMMAND ${CMAKE_COMMAND} -DFILE=${image} -DLIMIT=61440
            -P ${PROJECT_SOURCE_DIR}/cmake/check_size.cmake
    BYPRODUCTS ${image}
    COMMENT "${image}")
endfunction()
