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

# Ctrl-C (INT 23h), installed by dos_start. The shell's handler would end
# the run with ERRORLEVEL 0, as if the value had been stored: this one ends
# it with status 5 (STATUS_STOPPED) through exit(), which flushes and closes
# the streams. DOS calls it on the program's stack with the registers of the
# interrupted call, so DS and ES are already the program's (far memory goes
# through FS); the flags and the upper half of ESP are set as at the start.
# A Ctrl-C during the flush comes back here and ends the run at once.
        .globl dos_break
dos_break:
        cld
        movzwl  %sp, %esp
        xorl    %eax, %eax
        movb    $5, %al                 # exit's argument (regparm)
        btsw    $0, break_taken
        jnc     exit
        movb    $0x4C, %ah
        int     $0x21

# Critical error (INT 24h), installed by dos_start: Fail, so the DOS call
# returns an error and the run ends with the status of the step that made
# it. The shell's handler would ask "Abort, Retry, Fail?", and Abort ends the
# run with ERRORLEVEL 0.
        .globl dos_critical_error
dos_critical_error:
        movb    $3, %al
        iret

        .section .bss
break_taken:
        .skip   2

        .section .note.GNU-stack, "", @progbits
