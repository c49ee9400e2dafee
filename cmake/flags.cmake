# The compiler and linker flags of every build, in one place: warnings for
# all, Debian's hardening for the hosted programs, the sanitizers and
# libFuzzer on request, and the DOS build's real-mode code for any 386.
add_compile_options(-Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
                    -Wold-style-cast)

if(DITDAHS_DOS)
  # One segment of 16-bit code that runs on any 386: no exceptions, no RTTI,
  # no floating-point instruction (the compiler turns any floating-point
  # operation into a call of a routine that the DOS runtime does not have, so
  # a stray float fails to link), sized small, and each function and object
  # in a section of its own so that the linker keeps only what is used. The
  # whole program is optimised as one at the link (-flto): it comes out a
  # sixth smaller, and what it saves is heap, in the one 64 KB segment that
  # holds code, data, heap and stack (src/host/dos/dos.ld). The build types
  # add nothing of their own.
  foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_CXX_FLAGS_${config} "")
  endforeach()
  add_compile_options("SHELL:-Xclang -target-feature -Xclang +soft-float")
  add_compile_options(-march=i386 -ffreestanding -fno-exceptions
                      -fno-rtti -fno-asynchronous-unwind-tables -fno-threadsafe-statics
                      -fno-stack-protector -fno-pic -fno-jump-tables -Oz -ffunction-sections
                      -fdata-sections -flto)
  add_link_options(--gc-sections -m elf_i386)
  return()
endif()

option(DITDAHS_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(DITDAHS_FUZZ "Build the fuzz targets for libFuzzer (needs clang)" OFF)
if(DITDAHS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
elseif(DITDAHS_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
else()
  # The hardening Debian builds its programs with.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported()
  add_compile_options(-fstack-protector-strong $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
  # A page is one short run through code the processor has not fetched yet:
  # how much code runs counts for more than how fast any loop goes. So the
  # release build is optimised at -O2, as Debian builds its packages, and
  # across the whole program at the link. Its code comes out a third
  # smaller than at -O3 and a typical run about 2% quicker.
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ON)
endif()
