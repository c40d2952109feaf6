// Setting one variable in a command interpreter's environment block.
// Failures end the process through fatal_exit with the writer's own status.
#pragma once

#include <stdint.h>

struct DosMemory;

// The block of the interpreter that started the program; rewritten whole.
int16_t parent_env_set(const DosMemory &memory, const char *name, const char *value);

// The block of the root interpreter; edited in place, the entry moves to the end.
int16_t root_env_set(const DosMemory &memory, const char *name, const char *value);
