// The error number of KORVEL.COM, with the host C library's values.
#pragma once

#include <stdint.h>

// 16 bits, not C's int: the numbers are small, and a 16-bit store is the
// shorter instruction in KORVEL.COM.
namespace rt {
extern int16_t error_number;
} // namespace rt

#define errno (rt::error_number)

#define ENOENT 2
#define EIO 5
#define EBADF 9
#define ENOMEM 12
#define EACCES 13
#define EINVAL 22
#define EMFILE 24
#define ENOSPC 28
#define ERANGE 34
