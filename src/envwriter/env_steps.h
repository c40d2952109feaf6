// The steps of the two environment updates, shared by their files and open
// to the tests and the fuzzer; the program itself calls only envwriter.h.
#pragma once

#include <stdint.h>

#include "dosmem/dosmem.h"
#include "platform/exit_status.h"

// Exit statuses and messages, written to standard error unchanged.
constexpr int16_t ENV_STATUS_OUT_OF_MEMORY = STATUS_OUT_OF_MEMORY;
constexpr int16_t ENV_STATUS_NOT_FOUND = STATUS_NO_PARENT_ENV;
constexpr int16_t ENV_STATUS_OVERFLOW = STATUS_PARENT_OVERFLOW;
constexpr int16_t ENV_STATUS_NO_COPY = STATUS_NO_ENV_COPY;
constexpr int16_t ENV_STATUS_DAMAGED = STATUS_ENV_DAMAGED;
constexpr int16_t ENV_STATUS_NO_SPACE = STATUS_ROOT_NO_SPACE;
constexpr int16_t ENV_STATUS_NO_ROOT = STATUS_NO_ROOT_ENV;
constexpr int16_t ENV_STATUS_NAME_TOO_LONG = STATUS_NAME_TOO_LONG;

inline constexpr char ENV_MSG_OUT_OF_MEMORY[] = "Out of memory";
inline constexpr char ENV_MSG_NOT_FOUND[] = "Cannot locate environment\n";
inline constexpr char ENV_MSG_OVERFLOW[] = "Environment overflow - not modified\n";
inline constexpr char ENV_MSG_NO_COPY[] = "Cannot allocate memory for environment block";
inline constexpr char ENV_MSG_DAMAGED[] = "Environment block damaged - not modified\n";
inline constexpr char ENV_MSG_NO_SPACE[] = "Not enough environment space";
inline constexpr char ENV_MSG_NO_ROOT[] = "Cannot locate root environment\n";
inline constexpr char ENV_MSG_NAME_TOO_LONG[] = "Variable name too long - not modified\n";

// The root walk gives up after this many PSPs: nesting that deep cannot fit
// in conventional memory, so only a cycle gets there.
constexpr uint16_t ROOT_WALK_LIMIT = 256;

// The root key: up to 254 name bytes, "=" and the NUL.
constexpr uint16_t ROOT_KEY_BYTES = 256;

// An environment block: data at segment:0000h, `length` bytes.
struct EnvArea {
    uint16_t segment;
    uint16_t length;
};

// Offset of the empty string that closes the strings of `bytes`, or -1 when
// none lies inside `length`: then every walk over the block would leave it.
int32_t env_strings_end(const char *bytes, uint16_t length);

// Whether `text` begins with all of `key`, byte for byte.
bool env_begins_with(const char *text, const char *key);

// A fresh heap text name "=" value, its length in *length; null when the
// heap has no room.
char *make_env_entry(const char *name, const char *value, uint32_t *length);

// Whether the area may be edited as an environment: it must not begin with a
// PSP signature (a program's own block) nor cover the PSP at `psp`.
bool env_area_spares_psp(const DosMemory &memory, EnvArea area, uint16_t psp);

// Two zero bytes at segment:offset: an empty string after the last one, or
// the end of a block.
void write_closing_zeros(const DosMemory &memory, uint16_t segment, uint16_t offset);

// ---- the parent update ----

struct ParentEnvLocation {
    bool found;
    uint16_t segment; // 0 when not found
};

// The block of the interpreter that started the program: the multiplex
// query, then the parent PSP, the DOS version rule and the owner check. A
// block that would cover the parent's or the program's PSP is not found.
ParentEnvLocation locate_parent_env(const DosMemory &memory);

// Everything the parent update holds while it works; all heap parts are
// null until taken and released together, on success and before a failure.
struct ParentEnvWork {
    EnvArea area;
    char *bytes;          // the working copy, area.length bytes
    const char **entries; // count strings of the copy, room for one more, a null end mark
    uint16_t count;       // at least 1: an empty block holds one empty string
    char *entry;          // the new entry name=value
};

void release_parent_work(ParentEnvWork *work);

// Copies the block into work and lists its strings; ends the program with
// status 5 (no copy, a length of 0 included), 6 (damaged) or 1 (no list).
void read_env_block(const DosMemory &memory, uint16_t segment, ParentEnvWork *work);

// The index of the first entry that begins with the upper-cased name and
// "=", or work->count when none does; status 1 when the key has no room.
uint16_t find_env_entry(const char *name, ParentEnvWork *work);

// Writes the listed strings from offset 0 and two zero bytes after them;
// status 4, with nothing written, when they would not leave a byte free.
void write_env_block(const DosMemory &memory, ParentEnvWork *work);

// ---- the root update ----

// The root interpreter's block: the walk over saved Ctrl-Break segments,
// then the block its PSP records, or without one the upward scan for its 'M'
// paragraph. False when the walk does not end, the recorded block's MCB is
// not the root's, the scan finds nothing, or the block would cover a PSP of
// the walk.
bool locate_root_env(const DosMemory &memory, EnvArea *area);

struct RootEnvWork {
    EnvArea area;
    char *entry; // name=value
    uint32_t entry_length;
    char *copy; // the working copy, area.length bytes
};

void release_root_work(RootEnvWork *work);

// The offset of the first string of the block copy that begins with the key,
// or -1. The copy must hold its closing empty string (env_strings_end).
int32_t find_env_string(const char *block, uint16_t length, const char *key);

// Takes the working copy of the block and removes the first entry that begins
// with the key, writing the whole copy back: 0, or -1 with nothing written
// when no entry matches. Status 6 for a damaged block, 1 without memory.
int16_t remove_env_entry(const DosMemory &memory, RootEnvWork *work, const char *key);

// Removes the old entry of the name and appends work->entry after the last
// string; 0, or status 9 (key too long) or 7 (no room after the removal).
int16_t put_env_entry(const DosMemory &memory, RootEnvWork *work);
