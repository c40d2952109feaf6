# Entry of KORVEL.COM at offset 100h. DOS has set CS, DS, ES and SS to the
# PSP and SP near the top of the segment. The compiled code addresses through
# 32-bit registers and expects the direction flag clear and .bss cleared;
# everything else is dos_start's.
        .code16
        .section .text.start, "ax", @progbits
        .globl _start
_start:
# The compiled code needs a 386. Until the CPU is known, only 8086
# instructions run: FLAGS bits 12-15 always read back set on an 8086 or 186
# and always clear on a 286 in real mode; a 386 lets them be changed. The
# caller's flags are put back afterwards.
        pushf
        pushf
        popw    %ax
        andb    $0x0F, %ah              # try to clear bits 12-15
        pushw   %ax
        popf
        pushf
        popw    %ax
        cmpb    $0xF0, %ah              # all four still set: an 8086 or 186
        jae     too_old
        orb     $0xF0, %ah              # try to set them
        pushw   %ax
        popf
        pushf
        popw    %ax
        testb   $0xF0, %ah              # all still clear: a 286
        jz      too_old
        popf
        cld
        movzwl  %sp, %esp

# The stack sits at the top of a full segment; DOS gives a .COM less only
# when memory is short, and then .bss may even reach past the program's
# memory: nothing is stored before this check. PSP:02h is the first segment
# after the program's memory; 1000h paragraphs are 64 KB.
        movw    2, %ax
        movw    %cs, %dx
        subw    %dx, %ax
        cmpw    $0x1000, %ax
        jae     clear_bss
        movw    $no_memory_text, %dx
        movw    $no_memory_text_end - no_memory_text, %cx
        movw    $0x4C12, %si            # STATUS_NO_MEMORY_TO_RUN
        jmp     refuse

# Static storage without an initial value reads as zero. ES = DS here.
clear_bss:
        movw    $__bss_start, %di
        movw    $__bss_size, %cx        # the linker's difference, not one here
        xorb    %al, %al
        rep stosb
        calll   dos_start

# Ctrl-C (INT 23h), installed by dos_start. The shell's handler would end
# the run with ERRORLEVEL 0, as if the value had been stored: this one ends
# it with status 5 (STATUS_STOPPED) through exit(), which flushes and closes
# the streams. DOS calls it on the program's stack with the registers of the
# interrupted call, so DS and ES are already the program's (far memory goes
# through FS); the flags and the upper half of ESP are set as at the start.
# A Ctrl-C during the flush comes back here and ends the run at once. Of
# exit's int only the low byte is the status, so AL alone is set.
        .globl dos_break
dos_break:
        cld
        movzwl  %sp, %esp
        movb    $5, %al                 # exit's status (regparm), a byte
        btsw    $0, break_taken
        jnc     exit
        movb    $0x4C, %ah
        int     $0x21

# Critical error (INT 24h), installed by dos_start: Fail, so the DOS call
# returns an error and the run ends with the status of the step that made
# it. The shell's handler would ask "Abort, Retry, Fail?", and Abort ends the
# run with ERRORLEVEL 0. DOS 2 knows no Fail: there critical_answer stays 0,
# Ignore, and dos_call fails the call that DOS then lets pass.
        .globl dos_critical_error
dos_critical_error:
        movb    $1, %cs:critical_error_seen
        movb    %cs:critical_answer, %al
        iret

# INT 21h for the calls that may meet a critical error, and the one place
# that gives a refusal the runtime's form: CF set and AX minus the code DOS
# gave; where the handler ran (also when it had to answer Ignore), minus
# 53h, DOS's "fail on INT 24h", whatever DOS gave. The mark is taken either
# way.
        .globl dos_call
dos_call:
        int     $0x21
        pushf
        shrb    $1, critical_error_seen  # CF = the mark
        jc      2f
        popf
        jnc     1f
        negw    %ax                     # CF stays set: no code is 0
1:      retw
2:      popf
        movw    $-0x53, %ax             # dos::CRITICAL_ERROR
        stc
        retw

# An 8086, 186 or 286: the message on standard error and status 19
# (STATUS_NEEDS_386), in 8086 code.
too_old:
        movw    $too_old_text, %dx
        movw    $too_old_text_end - too_old_text, %cx
        movw    $0x4C13, %si            # STATUS_NEEDS_386
# A run that cannot start: the message at DX, CX bytes long, on the
# standard error handle, then function 4Ch with the status, both in SI.
refuse:
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        movw    %si, %ax
        int     $0x21
too_old_text:
        .ascii  "KORVEL needs a 386 or later\r\n"
too_old_text_end:
no_memory_text:
        .ascii  "Not enough memory to run KORVEL\r\n"
no_memory_text_end:

        .section .bss
break_taken:
        .skip   2
        .globl critical_answer
critical_answer:                        # 3 (Fail) from DOS 3 on: dos_start
        .skip   1
critical_error_seen:
        .skip   1

        .section .note.GNU-stack, "", @progbits
