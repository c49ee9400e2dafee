/* DITDAHS.COM: one segment, the image at 100h after the program segment
   prefix, the start code first; .bss is not in the file. The start code asks
   DOS for the whole segment (__memory_paragraphs, in the paragraphs counted
   from the program segment prefix) and ends the run when it has less; the
   stack takes the top __stack_size bytes of it (the deepest run takes about
   3.5 KB, and interrupts need room below that) and the heap what lies
   between .bss and the stack, at least __heap_least bytes (11.5 KB): the
   longest name and the largest page a command tail of 126 bytes can make,
   with a VIP.CTL that holds the name after longer entries, need about
   11.2 KB of it as the heap hands memory out (the memory suite of
   tests/host/dos runs them, with the heap the program has). A
   program that never pages such a name may ask for less
   (--defsym=__heap_asked=BYTES). */
OUTPUT_FORMAT("elf32-i386")
ENTRY(_start)
__memory_size = 0x10000;
__memory_paragraphs = __memory_size / 16;
__stack_size = 4K;
__heap_end = __memory_size - __stack_size;
__heap_least = DEFINED(__heap_asked) ? __heap_asked : 11776;
SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*) .init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gcc_except_table*) }
}
ASSERT(__bss_end + __heap_least <= __heap_end,
       "code, data, .bss, the heap and the stack do not fit in the memory the start code asks of DOS")
