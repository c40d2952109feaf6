# Entry of KORVEL.COM at offset 100h. DOS has set CS, DS, ES and SS to the
# PSP and SP near the top of the segment. The compiled code addresses through
# 32-bit registers and expects the direction flag clear; everything else,
# the clearing of .bss included, is dos_start's.
        .code16
        .section .text.start, "ax", @progbits
        .globl _start
_start:
        cld
        movzwl  %sp, %esp
        calll   dos_start

        .section .note.GNU-stack, "", @progbits
