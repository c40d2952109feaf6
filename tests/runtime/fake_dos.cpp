/*
 * Answers the runtime's DOS calls from one global record that tests set up beforehand and inspect
 * afterwards. Reads, writes, creates and closes return a count, a handle or 0, and a refusal is
 * DOS's code negated. Closing only marks a handle, so a file's bytes and path stay open to
 * inspection. The record outlives a test, so it has to be reset between tests.
 */
#include "fake_dos.h"

#include <algorithm>

#include "platform/dos/runtime/dos_io.h"

namespace {

constexpr uint16_t FIRST_FILE_HANDLE = 5;
constexpr int16_t INVALID_HANDLE = 6; // DOS's code for a handle that is not open

FakeDos state;

std::string *target_of(uint16_t handle) {
    if (handle == dos::STDIN_HANDLE) return &state.input_echo;
    if (handle == dos::STDOUT_HANDLE) return &state.output;
    if (handle == dos::STDERR_HANDLE) return &state.error;
    size_t index = size_t(handle) - FIRST_FILE_HANDLE;
    // Handles 3 and 4 make the subtraction wrap to a huge index, so the handle itself is tested
    // too.
    if (handle < FIRST_FILE_HANDLE || index >= state.handle_paths.size() ||
        !state.handle_open[index])
        return nullptr;
    return &state.files[state.handle_paths[index]];
}

} // namespace

FakeDos &fake_dos() {
    return state;
}

void reset_fake_dos() {
    state = FakeDos{};
}

namespace dos {

int16_t write(uint16_t handle, const void *buffer, uint16_t count) {
    ++state.writes;
    std::string *target = target_of(handle);
    if (!target) return -INVALID_HANDLE;
    if (state.write_error) return int16_t(-state.write_error);
    size_t n = count;
    if (state.write_room >= 0) {
        // With room for 5, a write of 9 bytes stores 5, returns 5 and leaves 0: a full disk is a
        // short count, not an error.
        n = std::min<size_t>(n, size_t(state.write_room));
        state.write_room -= long(n);
    }
    target->append(static_cast<const char *>(buffer), n);
    return int16_t(n);
}

int16_t read(uint16_t handle, void *buffer, uint16_t count) {
    ++state.reads;
    // Taken before the handle is checked, so even a refused first read records the output.
    if (!state.output_seen) {
        state.output_at_first_read = state.output;
        state.output_seen = true;
    }
    if (handle != STDIN_HANDLE) return -INVALID_HANDLE;
    if (state.read_error) return int16_t(-state.read_error);
    size_t n = std::min<size_t>(count, state.input.size() - state.input_read);
    state.input.copy(static_cast<char *>(buffer), n, state.input_read);
    state.input_read += n;
    return int16_t(n);
}

int16_t create(const char *path) {
    if (state.create_error) return int16_t(-state.create_error);
    state.files[path].clear();
    state.handle_paths.push_back(path);
    state.handle_open.push_back(true);
    return int16_t(FIRST_FILE_HANDLE + state.handle_paths.size() - 1);
}

int16_t close(uint16_t handle) {
    size_t index = size_t(handle) - FIRST_FILE_HANDLE;
    if (handle < FIRST_FILE_HANDLE || index >= state.handle_open.size() ||
        !state.handle_open[index])
        return -INVALID_HANDLE;
    // Marked closed before the error is returned, so a failing close still ends the handle.
    state.handle_open[index] = false;
    return int16_t(-state.close_error);
}

bool is_device(uint16_t handle) {
    if (handle <= dos::STDERR_HANDLE) return true;
    size_t index = size_t(handle) - FIRST_FILE_HANDLE;
    return index < state.handle_paths.size() && state.devices.count(state.handle_paths[index]) != 0;
}

void terminate(uint8_t status) {
    throw FakeTerminate{status};
}

} // namespace dos
