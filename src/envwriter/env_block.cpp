// What both updates know about an environment block: strings of NAME=VALUE,
// each ended by a NUL, closed by an empty string; free space after that.
#include <stdlib.h>
#include <string.h>

#include "dosmem/layout.h"
#include "envwriter/env_steps.h"

int32_t env_strings_end(const char *bytes, uint16_t length) {
    uint32_t at = 0; // [0, length + 1]
    while (at < length) {
        if (bytes[at] == 0) return static_cast<int32_t>(at);
        while (at < length && bytes[at] != 0)
            ++at;
        ++at; // past its NUL, or past the end when it has none
    }
    return -1;
}

bool env_begins_with(const char *text, const char *key) {
    return strncmp(text, key, strlen(key)) == 0;
}

char *make_env_entry(const char *name, const char *value, uint32_t *length) {
    size_t name_length = strlen(name);
    size_t value_length = strlen(value);
    char *entry = static_cast<char *>(malloc(name_length + 1 + value_length + 1));
    if (!entry) return nullptr;
    strcpy(entry, name);
    entry[name_length] = '=';
    strcpy(entry + name_length + 1, value);
    *length = static_cast<uint32_t>(name_length + 1 + value_length);
    return entry;
}

bool env_area_spares_psp(const DosMemory &memory, EnvArea area, uint16_t psp) {
    if (area.length != 0 && psp_has_signature(memory, area.segment)) return false;
    return !areas_overlap(area.segment, area.length, psp, PSP_BYTES);
}

void write_closing_zeros(const DosMemory &memory, uint16_t segment, uint16_t offset) {
    static const char zeros[2] = {0, 0};
    memory.copy_to_dos(memory.context, zeros, 2, segment, offset);
}
