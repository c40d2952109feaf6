// Setting a variable in the environment of the root interpreter: the new
// entry takes the old one's place when both have the same length; else the
// old one is taken out and the new one goes after the last string. The
// block is edited in a copy and written only when the entry fits, so a value
// that does not fit leaves the old one in place.
#include <stdlib.h>
#include <string.h>

#include "dosmem/layout.h"
#include "envwriter/env_steps.h"
#include "envwriter/envwriter.h"

namespace {

// Follows the saved Ctrl-Break segments from the program's own PSP to the
// first PSP that names itself. A segment without a PSP signature inside a
// block of another program stands for that program (FreeCOM saves its own
// code segment, which lies in its block, in upper memory when it is loaded
// high); one that lies in no program's block ends the walk at the PSP that
// named it (FreeCOM's root saves the kernel's). A walk that ends at the
// program itself, or comes back to it (a cycle), has found no shell: its own
// environment is a copy that vanishes when it ends. With `area`, fails as
// soon as a PSP of the walk lies inside it.
bool walk_to_root(const DosMemory &memory, const EnvArea *area, uint16_t *root) {
    uint16_t own = memory.current_psp(memory.context);
    uint16_t psp = own;
    for (uint16_t steps = ROOT_WALK_LIMIT; steps != 0; --steps) {
        if (area && !env_area_is_writable(memory, *area, psp)) return false;
        uint16_t next = psp_break_segment(memory, psp);
        // A segment that is no PSP stands for the program whose block holds it.
        if (!psp_has_signature(memory, next)) {
            next = chain_block_owner(memory, next);
            if (next == 0 || !psp_has_signature(memory, next)) next = psp;
        }
        if (next == psp) {
            *root = psp;
            return psp != own;
        }
        psp = next;
    }
    return false;
}

} // namespace

bool locate_root_env(const DosMemory &memory, EnvArea *area) {
    uint16_t root;
    if (!walk_to_root(memory, nullptr, &root)) return false;

    // The block the root records, when its MCB says the root owns it: under
    // MS-DOS a batch control block may lie between the root's own block and
    // this one, under FreeDOS it is the last block of all.
    uint16_t env = psp_env_segment(memory, root);
    uint16_t mcb = mcb_of_block(env);
    if (env != 0) {
        if (!mcb_has_signature(memory, mcb) || mcb_owner(memory, mcb) != root) return false;
    } else {
        // None recorded: the first 'M' paragraph above the root that it owns.
        mcb = root;
        do {
            if (mcb == 0xFFFF) return false;
            mcb = segment_add(mcb, 1);
        } while (mcb_signature(memory, mcb) != MCB_SIGNATURE_MORE ||
                 mcb_owner(memory, mcb) != root);
    }
    uint16_t block = segment_add(mcb, 1);
    *area = {block, block_length(memory, block)};
    // The memory has not changed, so the second walk meets the same PSPs and
    // ends at the same root.
    return walk_to_root(memory, area, &root);
}

int32_t find_env_string(const char *block, uint16_t length, const char *key, uint16_t key_length) {
    int32_t at = 0;
    while (at < length && block[at] != 0) {
        if (strncmp(block + at, key, key_length) == 0) return at;
        at = env_next_string(block, static_cast<uint16_t>(at));
    }
    return -1;
}

uint16_t remove_env_entry(char *copy, uint16_t used, const char *key, uint16_t key_length,
                          uint16_t *at) {
    int32_t found = find_env_string(copy, used, key, key_length); // [-1, used - 4]
    if (found < 0) return 0;
    uint16_t from = static_cast<uint16_t>(found);
    uint16_t size = static_cast<uint16_t>(strlen(copy + from) + 1);
    memmove(copy + from, copy + from + size, used - from - size);
    *at = from;
    return size;
}

int16_t put_env_entry(const DosMemory &memory, EnvWork *work) {
    // The key is the entry up to its first "=", that "=" included.
    const char *entry = work->entry;
    size_t name_length = static_cast<size_t>(strchr(entry, '=') - entry);
    if (name_length > ROOT_NAME_MAX) env_give_up(work, ENV_FAIL_NAME_TOO_LONG);
    uint16_t key_length = static_cast<uint16_t>(name_length + 1);
    uint16_t length = work->area.length;
    // A block of no bytes has no room for its closing string.
    if (length == 0) env_give_up(work, ENV_FAIL_DAMAGED);
    uint16_t end = take_env_copy(memory, work, ENV_FAIL_OUT_OF_MEMORY); // [0, length - 1]

    // The strings, the closing empty string and the tail, which moves down
    // with the strings when the old entry comes out.
    char *copy = work->copy;
    uint16_t tail = env_tail(copy, length, end);           // [2, length - end + 1]
    uint16_t used = static_cast<uint16_t>(end + 1 + tail); // [3, length + 2]
    uint16_t at = end;
    uint16_t removed = remove_env_entry(copy, used, entry, key_length, &at);
    used = static_cast<uint16_t>(used - removed);
    uint32_t grown = used + work->entry_length + 1; // [4, 65537 + 2 * 65535 + 1]
    if (grown > length) env_give_up(work, ENV_FAIL_NO_SPACE);
    // A COMSPEC that is itself the entry moves too, when its length changes.
    keep_comspec(memory, work, at, removed, true);
    // The entry and its NUL go where the old one was when both have the same
    // length, so that nothing after it moves; else where the closing empty
    // string was.
    if (removed != work->entry_length + 1) at = static_cast<uint16_t>(end - removed);
    // What is written is whole: zeros after the tail, so that no stale bytes
    // stay in the free space.
    place_env_entry(work, at, 0, used);
    used = static_cast<uint16_t>(grown);
    memset(copy + used, 0, length - used);
    memory.copy_to_dos(memory.context, copy, length, work->area.segment, 0);
    return 0;
}

int16_t root_env_set(const DosMemory &memory, const char *name, const char *value) {
    EnvWork work = {};
    take_env_entry(&work, name, value);
    if (!locate_root_env(memory, &work.area)) env_give_up(&work, ENV_FAIL_NO_ROOT);
    int16_t result = put_env_entry(memory, &work);
    release_env_work(&work);
    return result;
}
