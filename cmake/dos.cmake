# The DOS build: DITDAHS.COM, real-mode code for a 386 or later, made by
# Debian's clang, lld and llvm. libstdc++'s headers are used freestanding;
# the C library's headers are reached for declarations only.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(DITDAHS_DOS ON CACHE BOOL "Build DITDAHS.COM for DOS" FORCE)

find_program(DOS_CXX NAMES clang++ clang++-14 REQUIRED)
find_program(DOS_LINKER NAMES ld.lld ld.lld-14 REQUIRED)
find_program(DOS_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${DOS_CXX})
set(CMAKE_CXX_COMPILER_TARGET i386-unknown-none-code16)
set(CMAKE_LINKER ${DOS_LINKER})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(dos_cxx_include /usr/include/c++/12)
set(dos_cxx_config /usr/include/x86_64-linux-gnu/c++/12)
set(CMAKE_CXX_FLAGS_INIT
    "-march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables \
-fno-threadsafe-statics -fno-stack-protector -fno-pic -fno-jump-tables -Oz -nostdlibinc \
-isystem ${dos_cxx_include} -isystem ${dos_cxx_config} \
-idirafter ${CMAKE_CURRENT_LIST_DIR}/dos-include -idirafter /usr/include/x86_64-linux-gnu \
-idirafter /usr/include -D_GNU_SOURCE")
set(CMAKE_CXX_LINK_EXECUTABLE
    "<CMAKE_LINKER> <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
