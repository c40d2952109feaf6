// The DOS services under the C runtime: each is one INT 21h call. The
// runtime reaches the system only through these, so a host test can put
// POSIX calls in their place.
#pragma once

#include <stdint.h>

namespace dos {

constexpr uint16_t STDIN_HANDLE = 0;
constexpr uint16_t STDOUT_HANDLE = 1;
constexpr uint16_t STDERR_HANDLE = 2;

// Results are 16-bit: the runtime moves fewer than 32 KB at a time, and a
// handle is a small number. 16-bit values also take no operand-size prefix
// in KORVEL.COM. A call that DOS refused returns minus its error code.

// DOS's error codes that the runtime tells apart.
constexpr int16_t FILE_NOT_FOUND = 2;
constexpr int16_t PATH_NOT_FOUND = 3;
constexpr int16_t TOO_MANY_OPEN_FILES = 4;
constexpr int16_t ACCESS_DENIED = 5;
// "Fail on INT 24h": the code of every call that met a critical error,
// whether the handler answered Fail or DOS 2's Ignore let the call pass.
constexpr int16_t CRITICAL_ERROR = 0x53;

// Function 40h. Bytes written (fewer than count on a full disk), or minus the error.
int16_t write(uint16_t handle, const void *buffer, uint16_t count);

// Function 3Fh. Bytes read (0 at the end of a file), or minus the error.
int16_t read(uint16_t handle, void *buffer, uint16_t count);

// Function 3Ch with normal attributes: creates or empties the file. A
// handle, or minus the error.
int16_t create(const char *path);

// Function 3Dh with read access. A handle, or minus the error.
int16_t open_read(const char *path);

// Function 3Eh. 0, or minus the error.
int16_t close(uint16_t handle);

// IOCTL 4400h: whether the handle is a character device (the console) rather than a file.
bool is_device(uint16_t handle);

// Function 4Ch.
[[noreturn]] void terminate(uint8_t status);

} // namespace dos
