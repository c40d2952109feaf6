// DosMemory over the machine's own memory, for KORVEL.COM: far accesses
// through a segment register, the multiplex interrupt, and the PSP segment
// and DOS version that the start-up saved.
#include <stddef.h>
#include <stdint.h>

#include "dosmem/dosmem.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/far.h"

namespace {

uint16_t real_current_psp(void *) {
    return startup_psp_segment();
}

DosVersion real_dos_version(void *) {
    return startup_dos_version();
}

uint8_t real_read_byte(void *, uint16_t segment, uint16_t offset) {
    return far_read_byte(segment, offset);
}

// The segment takes in all but the low four bits of the offset, so the word
// never straddles the end of a segment, at offset FFFFh included. Written
// out: the compiler made each step 32 bits wide. The address is ECX, not
// BX: the callers keep values in EBX across the call.
uint16_t real_read_word(void *, uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %%cx, %%ax\n\t"
                 "shrw $4, %%ax\n\t"
                 "addw %%dx, %%ax\n\t"
                 "movw %%ax, %%fs\n\t"
                 "andl $0x0F, %%ecx\n\t"
                 "movw %%fs:(%%ecx), %%ax"
                 : "=&a"(value), "+c"(offset)
                 : "d"(segment)
                 : "memory");
    return value;
}

void real_write_byte(void *, uint16_t segment, uint16_t offset, uint8_t value) {
    far_write_byte(segment, offset, value);
}

// One string move each. The far side's segment takes in all but the low four
// bits of the offset, so a block of up to FFF0h bytes (the most a 16-bit
// length names) never passes the end of the segment, even where it runs past
// offset FFFFh of the segment it was named by. The program's own side is ES
// = DS, as DOS starts a .COM program and as the compiled code keeps it. A
// far source is read through FS, as a string move takes a segment for its
// source, so DS stays; a far destination can only be ES, put back after.
void real_copy_from_dos(void *, uint16_t segment, uint16_t offset, uint16_t count,
                        void *destination) {
    uint16_t from = offset & 0x0F;
    asm volatile("movw %w3, %%fs\n\t"
                 "rep movsb %%fs:(%%si), %%es:(%%di)"
                 : "+S"(from), "+D"(destination), "+c"(count)
                 : "r"(static_cast<uint16_t>(segment + (offset >> 4)))
                 : "memory");
}

void real_copy_to_dos(void *, const void *source, uint16_t count, uint16_t segment,
                      uint16_t offset) {
    uint16_t to = offset & 0x0F;
    asm volatile("pushw %%es\n\t"
                 "movw %w3, %%es\n\t"
                 "rep movsb\n\t"
                 "popw %%es"
                 : "+S"(source), "+D"(to), "+c"(count)
                 : "r"(static_cast<uint16_t>(segment + (offset >> 4)))
                 : "memory");
}

// INT 2Fh with AX and BX. A resident handler may change any register, so
// everything the compiled code keeps is saved or declared lost; CX starts
// at 0 so that no stale value passes for an answer. The asm takes AX and BX
// in DX and CX, where the arguments come, and moves them 16 bits wide, where
// the compiler would move all 32; the answer goes through the stack into EAX
// as the record comes back, AX low and CX high, which the compiler would
// build with a shift, a widening and an OR.
MultiplexAnswer real_multiplex_query(void *, uint16_t ax, uint16_t bx) {
    uint32_t answer;
    asm volatile("movw %%dx, %%ax\n\t"
                 "movw %%cx, %%bx\n\t"
                 "xorw %%cx, %%cx\n\t"
                 "pushl %%ebp\n\t"
                 "pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "int $0x2F\n\t"
                 "popw %%es\n\t"
                 "popw %%ds\n\t"
                 "popl %%ebp\n\t"
                 "pushw %%cx\n\t"
                 "pushw %%ax\n\t"
                 "popl %%eax"
                 : "=&a"(answer), "+d"(ax), "+c"(bx)
                 :
                 : "ebx", "esi", "edi", "memory", "cc");
    static_assert(sizeof(MultiplexAnswer) == sizeof answer && offsetof(MultiplexAnswer, cx) == 2);
    return __builtin_bit_cast(MultiplexAnswer, answer);
}

// A word of the list of lists, at Offset from where function 52h gives it in
// ES:BX. The compiled code counts on ES, so it is put back.
template <int16_t Offset> uint16_t list_of_lists_word() {
    uint16_t word;
    asm volatile("pushw %%es\n\t"
                 "movb $0x52, %%ah\n\t"
                 "int $0x21\n\t"
                 "movw %%es:%c[offset](%%bx), %%ax\n\t"
                 "popw %%es"
                 : "=a"(word)
                 : [offset] "i"(Offset)
                 : "ebx", "cc");
    return word;
}

// The word before the list of lists is the first MCB.
uint16_t real_first_mcb(void *) {
    return list_of_lists_word<-2>();
}

// The word at + 66h; the caller knows whether this DOS keeps it there.
uint16_t real_first_upper_mcb(void *) {
    return list_of_lists_word<0x66>();
}

const DosMemory REAL_MEMORY = {
    nullptr,
    real_current_psp,
    real_dos_version,
    real_read_byte,
    real_read_word,
    real_write_byte,
    real_copy_from_dos,
    real_copy_to_dos,
    real_multiplex_query,
    real_first_mcb,
    real_first_upper_mcb,
};

} // namespace

const DosMemory *real_dos_memory() {
    return &REAL_MEMORY;
}
