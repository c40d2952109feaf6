; A stand-in for a shell loaded high that, as FreeCOM 0.82 does, leaves its
; own code segment at PSP:10h of the programs it starts: INT 23h points at a
; block of its own in upper memory, which holds no PSP. While KORVEL.COM runs
; the upper memory blocks are unlinked from DOS's chain, as DOS 5 and later
; keep them while a program runs, so only the chain that the list of lists +
; 66h names leads to that block. Writes the block's segment (a word) to
; standard output first, runs KORVEL.COM with its own command tail, puts the
; link state and the allocation strategy back and ends with KORVEL's status,
; or FFh when a call failed.
        cpu 8086
        org 100h
%include "run_korvel.inc"

        mov sp, 1FF0h
        mov bx, 200h                   ; keep 8 KB
        mov ah, 4Ah
        int 21h
        mov ax, 5802h                  ; the link state
        int 21h
        mov [link], al
        mov ax, 5800h                  ; the allocation strategy
        int 21h
        mov [strategy], ax
        mov ax, 5803h
        mov bx, 1                      ; linked, for the allocation
        int 21h
        mov ax, 5801h
        mov bx, 41h                    ; upper memory only, best fit
        int 21h
        mov bx, 1
        mov ah, 48h
        int 21h
        mov byte [status], 0FFh
        jc back
        mov [code], ax
        mov es, ax
        mov byte [es:0], 0CFh          ; IRET: Ctrl-C is ignored
        push cs
        pop es
        mov ax, 5803h
        xor bx, bx                     ; unlinked while KORVEL runs
        int 21h
        mov ax, 5801h
        xor bx, bx                     ; low memory, first fit
        int 21h
        mov dx, code
        mov cx, 2
        mov bx, 1
        mov ah, 40h
        int 21h
        push ds
        mov ds, [code]
        xor dx, dx
        mov ax, 2523h
        int 21h
        pop ds
        RUN_KORVEL
        jc free
        mov ah, 4Dh
        int 21h
        mov [status], al
free:   mov es, [code]
        mov ah, 49h
        int 21h
        push cs
        pop es
back:   mov ax, 5801h
        mov bx, [strategy]
        int 21h
        mov ax, 5803h
        xor bh, bh
        mov bl, [link]
        int 21h
        mov al, [status]
        mov ah, 4Ch
        int 21h

code     dw 0
strategy dw 0
link     db 0
status   db 0
        RUN_KORVEL_DATA
