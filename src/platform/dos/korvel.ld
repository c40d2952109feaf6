/* KORVEL.COM: one segment, loaded by DOS at offset 100h after the PSP. The
   image is .text, .rodata and .data; .bss, the heap and the stack follow it
   in memory only. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The stack grows down from the top of the segment; STACK_SIZE is what it may
   use, GUARD_SIZE keeps the heap's last block clear of it. */
STACK_SIZE = 0x1000;
GUARD_SIZE = 0x0400;
__heap_limit = 0x10000 - STACK_SIZE - GUARD_SIZE;
ASSERT(__heap_limit % 16 == 0, "the heap ends on a paragraph");

/* The program's own PSP: the first 256 bytes of the segment. */
dos_psp = 0;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
    }
    /* Static constructors would never run: no start-up code calls them. The
       sections are kept so that the check below sees them. */
    .ctors_check : {
        KEEP(*(.init_array .init_array.* .ctors .ctors.* .preinit_array .preinit_array.*))
        KEEP(*(.fini_array .fini_array.* .dtors .dtors.*))
    }
    /* Linker-made tables for position-independent code; empty here. */
    .pic_check : {
        *(.got .got.* .igot.* .iplt .plt .plt.* .rel.* .rela.* .dynamic)
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    __bss_size = __bss_end - __bss_start;
    /* The heap starts on the paragraph after .bss. */
    __heap_start = ALIGN(__bss_end, 16);
    /DISCARD/ : {
        *(.comment) *(.note*) *(.eh_frame*) *(.gnu.hash) *(.hash) *(.dynsym) *(.dynstr)
    }
}

ASSERT(SIZEOF(.ctors_check) == 0, "static constructors or destructors in KORVEL.COM")
ASSERT(SIZEOF(.pic_check) == 0, "position-independent code in KORVEL.COM")
ASSERT(__heap_start <= __heap_limit, "KORVEL.COM leaves no room for the heap")
