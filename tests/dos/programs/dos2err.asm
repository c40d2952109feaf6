; Stays resident and makes DOS look like MS-DOS 2.00 in the two ways that
; matter to a critical-error handler: function 30h reports version 2.00, and
; function FAIL_ON (the value of AH, -DFAIL_ON=...) is a critical error
; (INT 24h, AH = 1Dh: a write to drive C: that may be retried, DI = 0: the
; disk is write-protected) whose answers are DOS 2's: Ignore (AL = 0) makes
; the call return CF clear as if it had worked, AX = CX: a read or a write of
; all the bytes asked for, and 0 from the create and open of KORVEL, which
; asks for attributes 0; a read's buffer then holds 'Y's (whatever the failed
; sector held; here the key that confirms a date). DOS 2 knows no Fail, so
; any other answer ends the program with status 0, as Abort does.
        cpu 8086
        org 100h
%include "stay_resident.inc"

        STAY_RESIDENT

hook:   cmp ah, 30h
        jne critical
        mov ax, 0002h                  ; 2.00
        xor bx, bx
        xor cx, cx
        iret
critical:
        cmp ah, FAIL_ON
        jne chain
        push di
        mov ax, 1D02h
        xor di, di
        int 24h
        pop di
        test al, al
        jnz abort
%if FAIL_ON = 3Fh
        push cx
        push di
        push es
        push ds
        pop es
        mov di, dx
        mov al, 'Y'
        cld
        rep stosb
        pop es
        pop di
        pop cx
%endif
        mov ax, cx
        sti
        clc
        retf 2
abort:  mov ax, 4C00h
        pushf
        call far [cs:old]
chain:  jmp far [cs:old]

old     dd 0
resident_end:
