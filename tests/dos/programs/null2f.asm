; Clears INT 2Fh's vector, as MS-DOS 2 leaves it (0000:0000), and writes the
; old vector (offset, segment) to standard output; with -DBACK it reads the
; four bytes from standard input and puts them back. Ends with status 0, or
; FFh when the four bytes could not be read or written.
        cpu 8086
        org 100h

        xor ax, ax
        mov es, ax
%ifdef BACK
        mov ah, 3Fh                    ; read from standard input
        xor bx, bx
%else
        mov ax, [es:2Fh * 4]
        mov [vector], ax
        mov ax, [es:2Fh * 4 + 2]
        mov [vector + 2], ax
        mov ah, 40h                    ; write to standard output
        mov bx, 1
%endif
        mov dx, vector
        mov cx, 4
        int 21h
        jc fail
        cmp ax, 4
        jne fail
%ifndef BACK
        mov word [vector], 0           ; the vector becomes 0000:0000
        mov word [vector + 2], 0
%endif
        cli
        mov ax, [vector]
        mov [es:2Fh * 4], ax
        mov ax, [vector + 2]
        mov [es:2Fh * 4 + 2], ax
        sti
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4CFFh
        int 21h

vector  dw 0, 0
