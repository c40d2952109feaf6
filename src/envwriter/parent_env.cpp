// Setting a variable in the environment of the interpreter that started the
// program. The block is copied, edited in the copy and rewritten whole from
// offset 0, and only after every check has passed: the
// interpreter's block is either rewritten completely or left as it was.
#include <stdlib.h>
#include <string.h>

#include "dosmem/layout.h"
#include "envwriter/env_steps.h"
#include "envwriter/envwriter.h"
#include "platform/letter_case.h"

bool locate_parent_env(const DosMemory &memory, EnvArea *area) {
    MultiplexAnswer answer = ask_multiplex(memory, MULTIPLEX_SHELL_QUERY, 0);
    uint16_t own = memory.current_psp(memory.context);
    uint16_t parent = psp_parent(memory, own);
    uint16_t env = psp_env_segment(memory, parent);
    // An alternative interpreter that answers for the parent is taken at its
    // word: its env_segment stands, whatever the DOS version.
    bool answered = answer.ax == MULTIPLEX_SHELL_PRESENT && answer.cx == parent;
    if (env == 0 && !answered && dos_version_3_20_or_older(memory.get_dos_version(memory.context)))
        env = block_after(memory, parent);
    // An env of 0 is checked like any other: its MCB is read at FFFFh. A
    // program that is its own parent would find its own copy, which
    // vanishes when it ends.
    if (parent == own || block_owner(memory, env) != parent) return false;
    *area = {env, block_length(memory, env)};
    return env_area_is_writable(memory, *area, parent) && env_area_is_writable(memory, *area, own);
}

namespace {

// Whether the string begins with the upper-cased name and "=". A mismatch
// comes at the string's NUL at the latest, so no byte after it is read.
bool names_entry(const char *string, const char *name) {
    for (; *name; ++string, ++name)
        if (*string != to_upper_letter(*name)) return false;
    return *string == '=';
}

} // namespace

uint16_t read_env_block(const DosMemory &memory, EnvWork *work) {
    return take_env_copy(memory, work, ENV_FAIL_NO_COPY);
}

uint16_t find_env_entry(const char *copy, uint16_t end, const char *name, uint16_t *size) {
    // The closing string ends the walk, so free space is never taken for
    // strings.
    uint16_t at = 0;
    while (at < end) {
        uint16_t next = env_next_string(copy, at);
        if (names_entry(copy + at, name)) {
            *size = static_cast<uint16_t>(next - at);
            return at;
        }
        at = next;
    }
    *size = 0;
    return at;
}

void write_env_block(const DosMemory &memory, EnvWork *work, uint16_t end, uint16_t at,
                     uint16_t size) {
    uint16_t length = work->area.length;
    // The strings, the closing empty string and the tail. [3, length + 2]
    uint16_t used = static_cast<uint16_t>(end + 1 + env_tail(work->copy, length, end));
    // The bytes of the new block. 32 bits, so that a long value cannot wrap
    // the sum past the check; the one empty string of an empty block counts
    // a byte there, as it always has.
    uint32_t block = used - size + work->entry_length + 1; // [3, 65537 + 2 * 65535 + 1]
    if (block + (end == 0) > length) env_give_up(work, ENV_FAIL_OVERFLOW);
    keep_comspec(memory, work, at, size, false);

    // The new block is made in the copy, which it fits, and written from
    // offset 0 in one pass.
    place_env_entry(work, at, size, used);
    memory.copy_to_dos(memory.context, work->copy, static_cast<uint16_t>(block), work->area.segment,
                       0);
}

int16_t parent_env_set(const DosMemory &memory, const char *name, const char *value) {
    EnvWork work = {};
    if (!locate_parent_env(memory, &work.area)) env_give_up(&work, ENV_FAIL_NOT_FOUND);
    uint16_t end = read_env_block(memory, &work); // [0, length - 1]
    take_env_entry(&work, name, value);
    // Only the first match is replaced; without one the entry follows the
    // last string.
    uint16_t size;
    uint16_t at = find_env_entry(work.copy, end, name, &size);
    write_env_block(memory, &work, end, at, size);
    release_env_work(&work);
    return 0;
}
