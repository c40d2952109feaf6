; A stand-in for a shell that, like SvarCOM, notes where COMSPEC's value lies
; in its environment before it runs a program, and afterwards loads itself
; again from the file named there. It runs KORVEL.COM with its own command
; tail in an environment block of its own (ENV_TEXT), then writes "COMSPEC
; OK" or "COMSPEC LOST" with CR LF to standard output (whether the text at the
; noted offset still opens as a file), then the whole block. Ends with
; KORVEL's status, or FFh when a call failed.
;   -DNAMED  its MCB names it SVARCOM, as SvarCOM names its own block
;   -DROOT   it records itself at PSP:10h and points INT 23h into its PSP's
;            segment, so that the root walk of KORVEL's ENVtype 2 ends at it
;   -DENV_TEXT='...'  the block's strings, each ended by 0, and a closing 0
        cpu 8086
        org 100h
%include "run_korvel.inc"

ENV_PARAS equ 16                       ; 256 bytes

        mov sp, 1FF0h
        mov bx, 200h                   ; keep 8 KB
        mov ah, 4Ah
        int 21h
%ifdef NAMED
        mov ax, cs
        dec ax
        mov es, ax
        mov di, 8                      ; the MCB's name field
        mov si, svarcom
        mov cx, 8
        cld
        rep movsb
        push cs
        pop es
%endif
        ; the block: the strings, zeros after them
        mov bx, ENV_PARAS
        mov ah, 48h
        int 21h
        jc fail
        mov [block], ax
        mov es, ax
        xor di, di
        mov si, env_text
        mov cx, env_end - env_text
        cld
        rep movsb
        mov cx, ENV_PARAS * 16 - (env_end - env_text)
        xor al, al
        rep stosb
        push cs
        pop es
        mov ax, [2Ch]
        mov [old_env], ax
        mov ax, [block]
        mov [2Ch], ax
        ; the offset of COMSPEC's value, noted before the program runs
        mov es, [block]
        xor di, di
next:   cmp byte [es:di], 0
        je noted
        push di
        mov si, comspec
        mov cx, 8
        repe cmpsb
        pop di
        je found
        xor al, al
        mov cx, 0FFFFh
        repne scasb
        jmp next
found:  add di, 8
        mov [value], di
noted:  push cs
        pop es
%ifdef ROOT
        mov ax, [10h]
        mov [old_break], ax
        mov [10h], cs
        mov dx, ignore
        mov ax, 2523h
        int 21h
%endif
        ; KORVEL.COM with this program's command tail
        RUN_KORVEL
        jc fail
        mov ah, 4Dh
        int 21h
        mov [status], al
%ifdef ROOT
        mov ax, [old_break]
        mov [10h], ax
%endif
        ; does the text at the noted offset still name a file?
        mov dx, lost
        mov si, [value]
        test si, si
        jz say
        push ds
        mov ds, [block]
        mov dx, si
        mov ax, 3D00h
        int 21h
        pop ds
        mov dx, lost
        jc say
        mov bx, ax
        mov ah, 3Eh
        int 21h
        mov dx, ok
say:    mov cx, 14
        mov bx, 1
        mov ah, 40h
        int 21h
        push ds
        mov ds, [block]
        xor dx, dx
        mov cx, ENV_PARAS * 16
        mov ah, 40h
        int 21h
        pop ds
        mov ax, [old_env]
        mov [2Ch], ax
        mov al, [status]
        mov ah, 4Ch
        int 21h
fail:   mov ax, 4CFFh
        int 21h

ignore: iret

svarcom  db "SVARCOM", 0
comspec  db "COMSPEC="
ok       db "COMSPEC OK  ", 13, 10
lost     db "COMSPEC LOST", 13, 10
block    dw 0
old_env  dw 0
old_break dw 0
value    dw 0
status   db 0
        RUN_KORVEL_DATA
env_text db ENV_TEXT
env_end:
