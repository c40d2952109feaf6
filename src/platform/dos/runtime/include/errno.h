// The error number of KORVEL.COM, with the host C library's values.
#pragma once

namespace rt {
extern int error_number;
} // namespace rt

#define errno (rt::error_number)

#define ENOENT 2
#define EIO 5
#define EBADF 9
#define ENOMEM 12
#define EACCES 13
#define EINVAL 22
#define EMFILE 24
#define ERANGE 34
