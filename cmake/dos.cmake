# The DOS build: DITDAHS.COM, real-mode code made by Debian's clang, lld and
# llvm. The code is compiled freestanding against the C++ library headers
# that the same clang uses on this machine; the C library's headers are
# reached for declarations only. Which flags it is built with is the
# project's own business (cmake/flags.cmake).
set(CMAKE_SYSTEM_NAME DOS)
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(DOS_CXX NAMES clang++ clang++-14 REQUIRED)
find_program(DOS_LINKER NAMES ld.lld ld.lld-14 REQUIRED)
find_program(DOS_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${DOS_CXX})
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none-code16)
set(CMAKE_LINKER ${DOS_LINKER})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# The header folders clang searches for C++ on this machine, in its order:
# the C++ library's first, the C library's after every other.
execute_process(COMMAND ${DOS_CXX} -x c++ -E -v -
                INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE search
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)\nEnd of search list.*" "\\1"
       search "${search}")
string(REGEX REPLACE "\n" ";" search "${search}")
set(dos_headers "-nostdlibinc")
set(dos_c_headers)
foreach(folder IN LISTS search)
  string(STRIP "${folder}" folder)
  if(folder MATCHES "/c\\+\\+/")
    string(APPEND dos_headers " -isystem ${folder}")
  elseif(NOT folder MATCHES "/clang/")
    list(APPEND dos_c_headers ${folder})
  endif()
endforeach()
# glibc's headers for a 32-bit target ask for a file that a 64-bit machine
# lacks; ours stands in for it.
string(APPEND dos_headers " -idirafter ${CMAKE_CURRENT_LIST_DIR}/dos-include")
foreach(folder IN LISTS dos_c_headers)
  string(APPEND dos_headers " -idirafter ${folder}")
endforeach()
set(CMAKE_CXX_FLAGS_INIT "${dos_headers} -D_GNU_SOURCE")
set(CMAKE_CXX_LINK_EXECUTABLE "<CMAKE_LINKER> <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
