; Stays resident and makes DOS refuse a call of KORVEL's batch file as DOS
; does where DOSBox does not: function FUNCTION (the value of AH,
; -DFUNCTION=...), for a write only at a handle from 5 on (a file that the
; program opened, not the console or a redirection), returns CF set and
; AX = ERROR (-DERROR=..., DOS's error code); with -DSHORT it returns CF
; clear and AX = 0, as DOS completes a write to a full disk.
        cpu 8086
        org 100h
%include "stay_resident.inc"

        STAY_RESIDENT

hook:   cmp ah, FUNCTION
        jne chain
%if FUNCTION = 40h
        cmp bx, 5
        jb chain
%endif
%ifdef SHORT
        xor ax, ax                     ; clears CF
%else
        mov ax, ERROR
        stc
%endif
        sti
        retf 2
chain:  jmp far [cs:old]

old     dd 0
resident_end:
