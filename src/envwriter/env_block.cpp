// What both updates know about an environment block: strings of NAME=VALUE,
// each ended by a NUL, closed by an empty string; free space after that.
#include <stdlib.h>
#include <string.h>

#include "dosmem/layout.h"
#include "envwriter/env_steps.h"
#include "platform/exit_status.h"
#include "platform/platform.h"

const EnvFailureRow ENV_FAILURES[ENV_FAILURE_COUNT] = {
    /* OUT_OF_MEMORY */ {STATUS_OUT_OF_MEMORY, "Out of memory"},
    /* NOT_FOUND */ {STATUS_NO_PARENT_ENV, "Cannot locate environment\n"},
    /* OVERFLOW */ {STATUS_PARENT_OVERFLOW, "Environment overflow - not modified\n"},
    /* NO_COPY */ {STATUS_NO_ENV_COPY, "Cannot allocate memory for environment block"},
    /* DAMAGED */ {STATUS_ENV_DAMAGED, "Environment block damaged - not modified\n"},
    /* NO_SPACE */ {STATUS_ROOT_NO_SPACE, "Not enough environment space"},
    /* NO_ROOT */ {STATUS_NO_ROOT_ENV, "Cannot locate root environment\n"},
    /* NAME_TOO_LONG */ {STATUS_NAME_TOO_LONG, "Variable name too long - not modified\n"},
    /* COMSPEC_MOVES */
    {STATUS_COMSPEC_MOVES, "COMSPEC would move - not modified; SET name= first\n"},
};

void release_env_work(EnvWork *work) {
    free(work->copy);
    free(work->entry);
    work->copy = nullptr;
    work->entry = nullptr;
}

void env_give_up(EnvWork *work, EnvFailure failure) {
    release_env_work(work);
    fatal_exit(ENV_FAILURES[failure].message, ENV_FAILURES[failure].status);
}

int32_t env_strings_end(const char *bytes, uint16_t length) {
    // The first NUL where a string begins, at the start or right after a
    // NUL: one pass that keeps the byte before, where nested walks over each
    // string cost KORVEL.COM more.
    char before = 0;
    for (uint32_t at = 0; at < length; ++at) {
        if (bytes[at] == 0 && before == 0) return static_cast<int32_t>(at);
        before = bytes[at];
    }
    return -1;
}

uint16_t env_next_string(const char *bytes, uint16_t at) {
    return static_cast<uint16_t>(at + strlen(bytes + at) + 1);
}

void take_env_entry(EnvWork *work, const char *name, const char *value) {
    size_t name_length = strlen(name);
    size_t value_length = strlen(value);
    // Through a local: a store into the entry could change work->entry for
    // all the compiler knows, so it would read the field again after each.
    char *entry = static_cast<char *>(malloc(name_length + 1 + value_length + 1));
    work->entry = entry;
    if (!entry) env_give_up(work, ENV_FAIL_OUT_OF_MEMORY);
    strcpy(entry, name);
    entry[name_length] = '=';
    strcpy(entry + name_length + 1, value);
    work->entry_length = static_cast<uint32_t>(name_length + 1 + value_length);
}

uint16_t env_tail(char *copy, uint16_t length, uint16_t end) {
    // Zeros past the block end every scan below inside the copy.
    copy[length] = 0;
    copy[length + 1] = 0;
    char *count = copy + end + 1;
    uint16_t room = static_cast<uint16_t>(length - end - 1); // [0, length - 1]
    // Low byte first, from unsigned bytes: the compiler reads the word in one
    // load, where sign-extended bytes took two and a merge.
    uint16_t word = static_cast<uint16_t>(uint8_t(count[0]) | uint8_t(count[1]) << 8);
    uint16_t size = 0xFFFF; // more than any room
    if (word == 0) size = ENV_EMPTY_TAIL;
    // [3, room + 2]: the scan stops at the zeros past the block at the latest
    if (word == 1) size = static_cast<uint16_t>(ENV_EMPTY_TAIL + strlen(count + 2) + 1);
    if (size <= room) return size;
    count[0] = 0;
    count[1] = 0;
    return ENV_EMPTY_TAIL;
}

uint16_t take_env_copy(const DosMemory &memory, EnvWork *work, EnvFailure no_room) {
    uint16_t length = work->area.length;
    if (length) work->copy = static_cast<char *>(malloc(length + ENV_EMPTY_TAIL)); // else null
    if (!work->copy) env_give_up(work, no_room);
    memory.copy_from_dos(memory.context, work->area.segment, 0, length, work->copy);
    int32_t end = env_strings_end(work->copy, length); // [-1, length - 1]
    if (end < 0) env_give_up(work, ENV_FAIL_DAMAGED);
    work->comspec = find_env_string(work->copy, static_cast<uint16_t>(end), "COMSPEC=", 8);
    return static_cast<uint16_t>(end);
}

bool env_area_is_writable(const DosMemory &memory, EnvArea area, uint16_t psp) {
    if (area.segment == 0) return false;
    if (area.length != 0 && psp_has_signature(memory, area.segment)) return false;
    return !areas_overlap(area.segment, area.length, psp, PSP_BYTES);
}

// Out of line: keep_comspec, a copy in each update, is smaller calling it.
__attribute__((noinline)) bool shell_keeps_comspec_offset(const DosMemory &memory, EnvArea area) {
    uint32_t name;
    memory.copy_from_dos(memory.context, mcb_of_block(block_owner(memory, area.segment)), MCB_NAME,
                         sizeof name, &name);
    return name == SVARCOM_NAME_START;
}

void keep_comspec(const DosMemory &memory, EnvWork *work, uint16_t at, uint16_t old_size,
                  bool moves_itself) {
    if (old_size != work->entry_length + 1 && work->comspec + moves_itself > at &&
        shell_keeps_comspec_offset(memory, work->area))
        env_give_up(work, ENV_FAIL_COMSPEC_MOVES);
}

void place_env_entry(EnvWork *work, uint16_t at, uint16_t size, uint16_t used) {
    uint16_t entry_size = static_cast<uint16_t>(work->entry_length + 1);
    char *slot = work->copy + at;
    memmove(slot + entry_size, slot + size, used - at - size);
    memcpy(slot, work->entry, entry_size);
}
