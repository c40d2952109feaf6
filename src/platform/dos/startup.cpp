// From the entry stub, which has checked the memory and cleared .bss, to
// main: the handlers, the heap, the argument vector from the PSP, and the
// values that DosMemory reports later.
//
// The one 64 KB segment of the tiny model: the PSP at 0..FFh, the image from
// 100h, .bss after it, the heap up to __heap_limit, then a guard gap and the
// stack, which starts at the top. The linker script places __heap_limit.
#include <stdint.h>
#include <stdlib.h>

#include "dosmem/layout.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/runtime/rt.h"

// The linker script puts these at the program's own PSP (offset 0) and at
// the start and end of the heap, both on a paragraph and in that order, so
// the heap takes them as they are: no rounding, no check at run time.
extern "C" const uint8_t dos_psp[PSP_BYTES];
extern "C" char __heap_start[];
extern "C" char __heap_limit[];

int main(int argc, char **argv);

namespace {

constexpr uint16_t PSP_TAIL_LENGTH = 0x80; // then the tail, ended by a carriage return
constexpr uint16_t TAIL_CAPACITY = PSP_BYTES - PSP_TAIL_LENGTH - 1; // 127
constexpr uint16_t MAX_ARGUMENTS = TAIL_CAPACITY / 2 + 1;           // "a b c ..." at most
constexpr uint16_t PATH_CAPACITY = 128;

DosVersion dos_version;

char tail_text[1 + TAIL_CAPACITY + 1]; // a 0 before the first argument
char path_text[PATH_CAPACITY];
char default_program_name[] = "KORVEL"; // writable, as every argument is
char *argument_vector[1 + MAX_ARGUMENTS + 1];

uint16_t psp_word(uint16_t offset) {
    return static_cast<uint16_t>(dos_psp[offset] | dos_psp[offset + 1] << 8);
}

// The full path that DOS 3 and later store after the environment's closing
// empty string and a word count; the default name when it is absent or
// longer than the buffer. The environment is read through FS in 16-bit
// string code: SI walks it, DI fills path_text; ZF is set at the end only
// when the path's NUL was copied.
char *program_path() {
    uint16_t environment = psp_word(PSP_ENV_SEGMENT);
    if (dos_version.major < 3 || environment == 0) return default_program_name;
    bool found;
    asm volatile(
        "movw %w[environment], %%fs\n\t"
        "xorw %%si, %%si\n"
        // Two zero bytes: the closing empty string after the last one, below
        // 8000h (DOS keeps environments below 32 KB), where SI turns negative.
        "1:\n\t"
        "cmpw $0, %%fs:(%%si)\n\t"
        "je 2f\n\t"
        "incw %%si\n\t"
        "jns 1b\n\t"
        "jmp 3f\n"
        // Then a count of strings that is not 0, and a path that is not empty.
        "2:\n\t"
        "addw $4, %%si\n\t"
        "cmpw $1, %%fs:-2(%%si)\n\t"
        "jb 3f\n\t"
        "cmpb $1, %%fs:(%%si)\n\t"
        "jb 3f\n\t"
        "movw %[path], %%di\n\t"
        "movw %[capacity], %%cx\n"
        "4:\n\t"
        "lodsb %%fs:(%%si), %%al\n\t"
        "stosb\n\t"
        "testb %%al, %%al\n\t"
        "loopnz 4b\n"
        "3:"
        : "=@ccz"(found)
        : [environment] "r"(environment), [path] "i"(path_text), [capacity] "i"(PATH_CAPACITY)
        : "eax", "ecx", "esi", "edi", "memory");
    return found ? path_text : default_program_name;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Splits the command tail at blanks and tabs into tail_text, each argument
// at the place it has in the tail, so that the zeros of .bss end it; returns
// argc. The tail ends at its length, a carriage return or a NUL. The tail
// itself stays as DOS left it (it doubles as the default DTA).
int split_command_tail() {
    uint16_t length = dos_psp[PSP_TAIL_LENGTH];
    if (length > TAIL_CAPACITY) length = TAIL_CAPACITY;
    const char *from = reinterpret_cast<const char *>(dos_psp + PSP_TAIL_LENGTH + 1);
    const char *end = from + length;
    char **argument = argument_vector;
    *argument++ = program_path();
    for (char *to = tail_text + 1; from < end; ++from, ++to) {
        char c = *from;
        if (c == '\r') break;
        if (c == '\0') break;
        if (is_blank(c)) continue;
        // After a blank, or at the start, where the byte before is 0.
        if (to[-1] == '\0') *argument++ = to;
        *to = c;
    }
    return int(argument - argument_vector); // *argument is still null, as .bss starts
}

} // namespace

// CS: the tiny model never changes it from the PSP's segment, where DOS
// loads a .COM program, and a read of it is shorter than a stored copy.
uint16_t startup_psp_segment() {
    uint16_t segment;
    asm("movw %%cs, %0" : "=r"(segment));
    return segment;
}

DosVersion startup_dos_version() {
    return dos_version;
}

extern "C" [[noreturn]] void dos_start() {
    // KORVEL's own Ctrl-C and critical-error handlers (start.S), set only
    // now: the Ctrl-C handler flushes streams that live in .bss. DOS puts
    // the shell's back from the PSP when the program ends. The moves are
    // written out: the compiler would make them 32-bit, 2 bytes longer each.
    asm volatile("movw $0x2523, %%ax\n\t"
                 "movw $dos_break, %%dx\n\t"
                 "int $0x21\n\t"
                 "movw $0x2524, %%ax\n\t"
                 "movw $dos_critical_error, %%dx\n\t"
                 "int $0x21"
                 :
                 :
                 : "ax", "dx");
    uint16_t version;
    asm volatile("movw $0x3000, %%ax\n\t"
                 "int $0x21"
                 : "=a"(version)
                 :
                 : "bx", "cx", "cc");
    dos_version = DosVersion{static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8)};
    if (dos_version.major >= 3) critical_answer = CRITICAL_FAIL;

    rt_heap_init_aligned(__heap_start, __heap_limit);

    int count = split_command_tail();
    // Element 0 is the path or the default name, never null: told so, the
    // compiler leaves out the run's and the parser's tests for a missing one.
    if (!argument_vector[0]) __builtin_unreachable();
    exit(main(count, argument_vector));
}
