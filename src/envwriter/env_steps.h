// The steps of the two environment updates, shared by their files and open
// to the tests and the fuzzer; the program itself calls only envwriter.h.
//
// Where the two updates differ, they differ on purpose:
// - the block: the parent's is rewritten whole from its edited copy; the
//   root's is edited in the copy and written whole. Both only after every
//   check, so a failure leaves the block as it was.
// - the key: for the parent, the name upper-cased and "=" (callers pass
//   upper-case names; the key agrees with any); for the root, the entry up
//   to its first "=", case kept (a name holding "=" keys on its first part).
// - a replacement: stays where the old entry stood (parent); moves to the
//   end of the block (root), unless it has the old one's length.
// - no heap: status 5 for the copy, 1 for the rest (parent); status 1 (root).
// Where they agree: neither moves COMSPEC's value under a shell that reloads
// itself from its offset (keep_comspec).
#pragma once

#include <stdint.h>

#include "dosmem/dosmem.h"

// Why an update gives up: one row each of ENV_FAILURES.
enum EnvFailure : uint8_t {
    ENV_FAIL_OUT_OF_MEMORY,
    ENV_FAIL_NOT_FOUND,
    ENV_FAIL_OVERFLOW,
    ENV_FAIL_NO_COPY,
    ENV_FAIL_DAMAGED,
    ENV_FAIL_NO_SPACE,
    ENV_FAIL_NO_ROOT,
    ENV_FAIL_NAME_TOO_LONG,
    ENV_FAIL_COMSPEC_MOVES,
    ENV_FAILURE_COUNT,
};

// The exit status and the message written to standard error as it stands.
// Three messages end without a line end, as they always have and as callers
// may match them: "Out of memory", "Cannot allocate memory for environment
// block" and "Not enough environment space". The rest end their line.
struct EnvFailureRow {
    int16_t status;
    const char *message;
};
extern const EnvFailureRow ENV_FAILURES[ENV_FAILURE_COUNT];

// The root walk gives up after this many PSPs: nesting that deep cannot fit
// in conventional memory, so only a cycle gets there.
constexpr uint16_t ROOT_WALK_LIMIT = 256;

// The longest name the root update takes (status 9 beyond it); a key of
// the name, "=" and a NUL fits 256 bytes.
constexpr uint16_t ROOT_NAME_MAX = 254;

// An environment block: data at segment:0000h, `length` bytes.
struct EnvArea {
    uint16_t segment;
    uint16_t length;
};

// What an update holds while it works. Every heap part is null until taken;
// all are released together, on success and before a failure.
struct EnvWork {
    EnvArea area;
    char *copy;            // the working copy of the block, area.length bytes
    char *entry;           // the new entry, name "=" value
    uint32_t entry_length; // [0, 2 * 65535]: two texts of the command line
    int32_t comspec;       // the first COMSPEC= string of the copy as read, or -1
};

void release_env_work(EnvWork *work);

// The one way out of both updates: releases the work, writes the row's
// message and ends the process with its status.
[[noreturn]] void env_give_up(EnvWork *work, EnvFailure failure);

// Offset of the empty string that closes the strings of `bytes`, or -1 when
// none lies inside `length`: then every walk over the block would leave it.
int32_t env_strings_end(const char *bytes, uint16_t length);

// The offset of the string after the one at `at` (past its NUL).
uint16_t env_next_string(const char *bytes, uint16_t at);

// After the closing empty string DOS stores a count word and that many
// strings, the program's name (a COMMAND /C child's block and 4DOS's carry
// one); FreeCOM trusts the count when it next changes the block, so the tail
// moves whole with the end of the strings, and stale bytes never pass for a
// count. The tail begins at end + 1; its size, when the count is 0 or 1 and
// all of it lies inside the block. Otherwise the copy's count becomes 0 (the
// copy has room for it past the block) and the size is 2.
uint16_t env_tail(char *copy, uint16_t length, uint16_t end);

// The bytes of a tail that holds only its count word.
constexpr uint16_t ENV_EMPTY_TAIL = 2;

// Takes work->entry, name "=" value, from the heap; out of memory gives up.
void take_env_entry(EnvWork *work, const char *name, const char *value);

// Copies the block at work->area into work->copy, with ENV_EMPTY_TAIL bytes
// to spare, notes its first COMSPEC= string in work->comspec and returns the
// offset of its closing empty string. No room for
// the copy (a length of 0 included) gives up with `no_room`; strings that do
// not end inside it as damaged.
uint16_t take_env_copy(const DosMemory &memory, EnvWork *work, EnvFailure no_room);

// Whether the area may be edited as an environment: it must not lie at
// segment 0 (the interrupt vectors, where a recorded segment of 0 would lead
// when the bytes at FFFFh:0001h happen to name the owner), begin with a PSP
// signature (a program's own block), nor cover the PSP at `psp`.
bool env_area_is_writable(const DosMemory &memory, EnvArea area, uint16_t psp);

// A shell may keep the offset of COMSPEC's value in its block and reload
// itself from the file named there after a program: SvarCOM does, and
// reloads from the middle of a string when an update has moved it. Whether
// the block belongs to such a shell: SvarCOM names its own block "SVARCOM"
// in its MCB (its environment "SVARENV"), and no other shell's name begins
// with "SVAR".
bool shell_keeps_comspec_offset(const DosMemory &memory, EnvArea area);

// The first four bytes of an MCB name "SVAR..." read as a word, low byte first.
constexpr uint32_t SVARCOM_NAME_START =
    'S' | 'V' << 8 | 'A' << 16 | static_cast<uint32_t>('R') << 24;

int32_t find_env_string(const char *block, uint16_t length, const char *key, uint16_t key_length);

// Both updates change one string: `old_size` bytes at `at` (0 for a new
// one) become the entry. COMSPEC's value then moves when COMSPEC (found as
// the copy was read, work->comspec) lies past the change and the length
// changes, or, `moves_itself` (the root update, which moves a replacement
// to the end), is the changed string; under a shell that keeps its offset
// that gives up with status 10 before anything is written. The strings keep
// their order: no other order is looked for.
void keep_comspec(const DosMemory &memory, EnvWork *work, uint16_t at, uint16_t old_size,
                  bool moves_itself);

// Puts work->entry in place of the `size` bytes at `at` of the `used` bytes
// of the copy; the bytes after them move with it.
void place_env_entry(EnvWork *work, uint16_t at, uint16_t size, uint16_t used);

// ---- the parent update ----

// The block of the interpreter that started the program: the multiplex
// query, then the parent PSP, the DOS version rule and the owner check. A
// program that names itself as its parent, and a block that would cover the
// parent's or the program's PSP, find nothing.
bool locate_parent_env(const DosMemory &memory, EnvArea *area);

// Copies the block at work->area into the working copy and returns the offset
// of its closing empty string; status 5 without room for the copy (a length
// of 0 included), 6 when the strings do not end inside the block.
uint16_t read_env_block(const DosMemory &memory, EnvWork *work);

// The first string of the copy (strings up to `end`) that begins with the
// upper-cased name and "=": its offset, with its size (NUL included) in
// *size; `end` and a size of 0 when none does.
uint16_t find_env_entry(const char *copy, uint16_t end, const char *name, uint16_t *size);

// Puts work->entry in place of the `size` bytes at `at` (after the last string
// when `size` is 0) and writes the strings, the closing empty string and the
// tail from offset 0; status 4, with nothing written, when they do not fit.
void write_env_block(const DosMemory &memory, EnvWork *work, uint16_t end, uint16_t at,
                     uint16_t size);

// ---- the root update ----

// The root interpreter's block: the walk over saved Ctrl-Break segments,
// then the block its PSP records, or without one the upward scan for its 'M'
// paragraph. False when the walk does not end or ends at the program itself,
// the recorded block's MCB is not the root's, the scan finds nothing, or the
// block would cover a PSP of the walk.
bool locate_root_env(const DosMemory &memory, EnvArea *area);

// The offset of the first string of the block copy whose first `key_length`
// bytes are the key's, or -1. The copy must hold its closing empty string
// (env_strings_end).
int32_t find_env_string(const char *block, uint16_t length, const char *key, uint16_t key_length);

// Takes the first string of the copy that begins with the key out of the
// `used` bytes of its strings, closing empty string and tail: the bytes after
// it move down, and the bytes it frees at the end of the used ones keep what
// they held. Returns the bytes taken out (its NUL included) with their
// offset in *at, or 0 when no string begins with the key and the copy and
// *at are as they were.
uint16_t remove_env_entry(char *copy, uint16_t used, const char *key, uint16_t key_length,
                          uint16_t *at);

// Takes the working copy and puts work->entry in place of the old entry of
// the name when both have the same length; else removes the old one and
// appends the entry after the last string, the tail after it and zeros in
// the free space. 0, or status 9 (key too long), 6 (damaged), 1 (no memory),
// 7 (no room even without the old entry) or 10 (COMSPEC would move), each
// with nothing written.
int16_t put_env_entry(const DosMemory &memory, EnvWork *work);
