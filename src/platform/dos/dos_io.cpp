// The runtime's DOS services, one INT 21h call each. Pointers are offsets in
// the program's segment, which DS already names. DOS reports failure in CF,
// and dos_call (start.S) puts minus DOS's error code into AX then.
// The function number is moved into AH (AX where AL must be 0) inside each
// call's own asm: the compiler would load all of EAX for it.
#include "platform/dos/runtime/dos_io.h"

#include "platform/dos/dos_services.h"

namespace dos {

namespace {

// 16-bit offset of a near object; the tiny model keeps everything below 64 KB.
uint16_t near_offset(const void *p) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

// Functions 3Fh and 40h: AH, BX handle, CX count, DS:DX buffer.
template <uint8_t Function> int16_t transfer(uint16_t handle, const void *buffer, uint16_t count) {
    int16_t ax;
    asm volatile("movb %[function], %%ah\n\t" DOS_CALL
                 : "=a"(ax)
                 : [function] "i"(Function), "b"(handle), "c"(count), "d"(near_offset(buffer))
                 : "memory", "cc");
    return ax;
}

// Functions 3Ch and 3Dh: AX, CX attributes (0, cleared as CX alone, where
// the compiler would clear all of ECX), DS:DX path.
template <uint16_t Function> int16_t open_path(const char *path) {
    int16_t ax;
    asm volatile("movw %[function], %%ax\n\t"
                 "xorw %%cx, %%cx\n\t" DOS_CALL
                 : "=a"(ax)
                 : [function] "i"(Function), "d"(near_offset(path))
                 : "cx", "memory", "cc");
    return ax;
}

} // namespace

int16_t write(uint16_t handle, const void *buffer, uint16_t count) {
    return transfer<0x40>(handle, buffer, count);
}

int16_t read(uint16_t handle, void *buffer, uint16_t count) {
    return transfer<0x3F>(handle, buffer, count);
}

int16_t create(const char *path) {
    return open_path<0x3C00>(path);
}

int16_t open_read(const char *path) {
    return open_path<0x3D00>(path);
}

int16_t close(uint16_t handle) {
    uint16_t ax;
    bool failed;
    asm volatile("movb $0x3E, %%ah\n\t" DOS_CALL
                 : "=a"(ax), "=@ccc"(failed)
                 : "b"(handle)
                 : "memory");
    return failed ? static_cast<int16_t>(ax) : 0; // AX holds nothing when DOS closed it
}

bool is_device(uint16_t handle) {
    return (device_information(handle) & DEVICE_IS_CHARACTER) != 0;
}

void terminate(uint8_t status) {
    asm volatile("movb $0x4C, %%ah\n\t"
                 "int $0x21"
                 :
                 : "a"(status));
    __builtin_unreachable();
}

} // namespace dos

uint16_t device_information(uint16_t handle) {
    uint16_t info;
    bool failed;
    asm volatile("movw $0x4400, %%ax\n\t"
                 "int $0x21"
                 : "=d"(info), "=@ccc"(failed)
                 : "b"(handle)
                 : "ax");
    return failed ? 0 : info;
}
