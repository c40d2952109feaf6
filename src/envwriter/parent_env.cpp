// Setting a variable in the environment of the interpreter that started the
// program. The block is copied, edited as a list of strings and rewritten
// whole from offset 0, and only after every check has passed: the
// interpreter's block is either rewritten completely or left as it was.
#include <stdlib.h>
#include <string.h>

#include "dosmem/layout.h"
#include "envwriter/env_steps.h"
#include "envwriter/envwriter.h"
#include "platform/letter_case.h"

ParentEnvLocation locate_parent_env(const DosMemory &memory) {
    MultiplexAnswer answer = memory.multiplex_query(memory.context, MULTIPLEX_SHELL_QUERY, 0);
    uint16_t own = memory.current_psp(memory.context);
    uint16_t parent = psp_parent(memory, own);
    // An alternative interpreter that answers for the parent is taken at its
    // word: its env_segment stands, whatever the DOS version.
    bool answered = answer.ax == MULTIPLEX_SHELL_PRESENT && answer.cx == parent;
    uint16_t env = psp_env_segment(memory, parent);
    if (!answered && env == 0 && dos_version_3_20_or_older(memory.get_dos_version(memory.context)))
        env = block_after(memory, parent);
    // An env of 0 is checked like any other: its MCB is read at FFFFh.
    ParentEnvLocation none = {false, 0};
    if (block_owner(memory, env) != parent) return none;
    EnvArea area = {env, block_length(memory, env)};
    if (!env_area_spares_psp(memory, area, parent) || !env_area_spares_psp(memory, area, own))
        return none;
    return {true, env};
}

void read_env_block(const DosMemory &memory, uint16_t segment, EnvWork *work) {
    work->area = {segment, block_length(memory, segment)};
    uint16_t end = take_env_copy(memory, work, ENV_FAIL_NO_COPY); // [0, length - 1]

    // The first string counts even when it is the closing one; after it the
    // walk stops at the closing string, so free space is never taken for
    // strings.
    uint16_t count = 0;
    uint16_t at = 0;
    do {
        ++count;
        at = env_next_string(work->copy, at);
    } while (at < end);

    work->entries = static_cast<const char **>(malloc((count + 2u) * sizeof(const char *)));
    if (!work->entries) env_give_up(work, ENV_FAIL_OUT_OF_MEMORY);
    at = 0;
    for (uint16_t i = 0; i < count; ++i, at = env_next_string(work->copy, at))
        work->entries[i] = work->copy + at;
    work->entries[count] = nullptr;
    work->count = count;
}

uint16_t find_env_entry(const char *name, EnvWork *work) {
    size_t name_length = strlen(name);
    char *key = static_cast<char *>(malloc(name_length + 2));
    if (!key) env_give_up(work, ENV_FAIL_OUT_OF_MEMORY);
    for (size_t i = 0; i < name_length; ++i)
        key[i] = to_upper_letter(name[i]);
    key[name_length] = '=';
    key[name_length + 1] = 0;

    uint16_t index = 0;
    while (index < work->count && strncmp(work->entries[index], key, name_length + 1) != 0)
        ++index;
    free(key);
    return index;
}

void write_env_block(const DosMemory &memory, EnvWork *work) {
    // 32 bits, so that a long value cannot wrap the sum past the check.
    uint32_t total = 0; // [count, count + 2 * 65535]
    for (const char **entry = work->entries; *entry; ++entry)
        total += static_cast<uint32_t>(strlen(*entry)) + 1;
    uint16_t length = work->area.length;
    if (total >= static_cast<uint16_t>(length - 2)) env_give_up(work, ENV_FAIL_OVERFLOW);

    // From here on every offset stays below total + 2 <= length - 1.
    uint16_t at = 0;
    for (const char **entry = work->entries; *entry; ++entry) {
        uint16_t size = static_cast<uint16_t>(strlen(*entry) + 1);
        if (size == 1) continue; // the empty string of an empty block
        memory.copy_to_dos(memory.context, *entry, size, work->area.segment, at);
        at = static_cast<uint16_t>(at + size);
    }
    write_closing_zeros(memory, work->area.segment, at);
}

int16_t parent_env_set(const DosMemory &memory, const char *name, const char *value) {
    EnvWork work = {};
    ParentEnvLocation location = locate_parent_env(memory);
    if (!location.found) env_give_up(&work, ENV_FAIL_NOT_FOUND);

    read_env_block(memory, location.segment, &work);
    uint16_t index = find_env_entry(name, &work);
    take_env_entry(&work, name, value);
    // Only the first match is replaced; without one the entry follows the
    // last string, in the slot kept free for it.
    work.entries[index] = work.entry;
    if (index == work.count) work.entries[index + 1] = nullptr;

    write_env_block(memory, &work);
    release_env_work(&work);
    return 0;
}
