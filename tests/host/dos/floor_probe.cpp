// FLOOR.COM, for bench/dos: the least a DOS program can do to write a page
// and its report, the floor beside which bench/dos times DITDAHS.COM. It
// creates FLOOR.$$$ in the current folder, writes the page to it in one
// write, closes it, deletes PAGE.RA, renames FLOOR.$$$ to PAGE.RA and writes
// the report to standard output in one write: six DOS calls and the exit.
// It has no runtime, no heap and no .bss, so that nothing runs before the
// first call. What it writes is appended to the file by bench/dos, and so
// lies right after the program once DOS has loaded it:
//   the page's length and the report's length, a 16-bit word each, then the
//   page, then the report.
// Ends with status 0, or 1 when a call failed (the delete of a missing page
// is no failure).
asm(R"(
    .section .start, "ax"
    .globl _start
_start:
    movw $floorEnd, %si
    movb $0x3C, %ah              # create FLOOR.$$$
    xorw %cx, %cx
    movw $floorTemporary, %dx
    int $0x21
    jc .Lfailed
    movw %ax, %bx
    movb $0x40, %ah              # the page, in one write
    movw (%si), %cx
    leaw 4(%si), %dx
    int $0x21
    jc .Lfailed
    movb $0x3E, %ah              # close
    int $0x21
    jc .Lfailed
    movb $0x41, %ah              # delete PAGE.RA
    movw $floorPage, %dx
    int $0x21
    movb $0x56, %ah              # rename FLOOR.$$$ to PAGE.RA
    movw $floorTemporary, %dx
    movw $floorPage, %di
    int $0x21
    jc .Lfailed
    movb $0x40, %ah              # the report, in one write to standard output
    movw $1, %bx
    movw (%si), %dx
    leaw 4(%si), %cx
    addw %cx, %dx
    movw 2(%si), %cx
    int $0x21
    jc .Lfailed
    movw $0x4C00, %ax
    int $0x21
.Lfailed:
    movw $0x4C01, %ax
    int $0x21
floorTemporary:
    .asciz "FLOOR.$$$"
floorPage:
    .asciz "PAGE.RA"
    .section .data
floorEnd:
)");
