// In-memory DOS services under the runtime core: handle 0 reads a text the
// test sets, handles 1 and 2 and created files collect what is written, and
// each failure DOS can report can be switched on, with DOS's error code.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct FakeDos {
    std::string input;                // what handle 0 hands out, one byte per read
    size_t input_read = 0;            // bytes of input handed out so far
    int reads = 0;                    // calls of dos::read
    int16_t read_error = 0;           // DOS's code when dos::read refuses, 0: it reads
    std::string output_at_first_read; // handle 1's bytes when dos::read was first called
    bool output_seen = false;

    std::string output;     // handle 1
    std::string error;      // handle 2
    std::string input_echo; // bytes written to handle 0

    std::map<std::string, std::string> files; // created files by path
    std::vector<std::string> handle_paths;    // handle 5 + i names handle_paths[i]
    std::vector<bool> handle_open;
    int16_t create_error = 0;      // DOS's code when dos::create refuses, 0: it creates
    std::set<std::string> devices; // names that DOS opens as devices, not files
    int16_t close_error = 0;       // DOS's code when dos::close refuses, after closing

    long write_room = -1;    // bytes the disk still takes, -1 for no limit
    int16_t write_error = 0; // DOS's code when dos::write refuses, 0: it writes
    int writes = 0;          // calls of dos::write
};

// The process end, thrown by dos::terminate.
struct FakeTerminate {
    uint8_t status;
};

FakeDos &fake_dos();
void reset_fake_dos();
