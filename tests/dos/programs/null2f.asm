; Clears INT 2Fh's vector, as MS-DOS 2 leaves it (0000:0000), and writes the
; old vector (offset, segment) to standard output; with -DBACK it reads the
; four bytes from standard input and puts them back. Ends with status 0, or
; FFh when the four bytes could not be read or written.
        cpu 8086
        org 100h

%ifdef BACK
        mov dx, vector
        mov cx, 4
        xor bx, bx
        mov ah, 3Fh
        int 21h
        jc fail
        cmp ax, 4
        jne fail
        cli
        xor ax, ax
        mov es, ax
        mov ax, [vector]
        mov [es:2Fh * 4], ax
        mov ax, [vector + 2]
        mov [es:2Fh * 4 + 2], ax
        sti
%else
        xor ax, ax
        mov es, ax
        mov ax, [es:2Fh * 4]
        mov [vector], ax
        mov ax, [es:2Fh * 4 + 2]
        mov [vector + 2], ax
        mov dx, vector
        mov cx, 4
        mov bx, 1
        mov ah, 40h
        int 21h
        jc fail
        cmp ax, 4
        jne fail
        cli
        xor ax, ax
        mov [es:2Fh * 4], ax
        mov [es:2Fh * 4 + 2], ax
        sti
%endif
        mov ax, 4C00h
        int 21h
fail:   mov ax, 4CFFh
        int 21h

vector  dw 0, 0
