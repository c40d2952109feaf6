// Every exit status KORVEL can end with: the interface to the calling batch
// file, which tells the outcomes apart with IF ERRORLEVEL. Two values carry
// two causes each (2 and 5), as the program has always reported them; the
// manual's ERRORLEVEL table lists exactly these values.
#pragma once

#include <stdint.h>

constexpr int16_t STATUS_STORED = 0;              // the variables were stored
constexpr int16_t STATUS_OUT_OF_MEMORY = 1;       // no heap for an environment update
constexpr int16_t STATUS_BAD_WEEKDAY = 2;         // DOW names no weekday
constexpr int16_t STATUS_NO_PARENT_ENV = 2;       // the parent environment cannot be found
constexpr int16_t STATUS_NO_DOS_MEMORY = 3;       // ENVtype 1 or 2 where there is no DOS memory
constexpr int16_t STATUS_PARENT_OVERFLOW = 4;     // the parent block is too small
constexpr int16_t STATUS_STOPPED = 5;             // the user stopped the run
constexpr int16_t STATUS_NO_ENV_COPY = 5;         // no heap for a copy of the parent block
constexpr int16_t STATUS_ENV_DAMAGED = 6;         // a block's strings do not end inside it
constexpr int16_t STATUS_ROOT_NO_SPACE = 7;       // the root block is too small
constexpr int16_t STATUS_NO_ROOT_ENV = 8;         // the root shell or its block cannot be found
constexpr int16_t STATUS_NAME_TOO_LONG = 9;       // a name too long for the root key
constexpr int16_t STATUS_COMSPEC_MOVES = 10;      // the update would move COMSPEC under SvarCOM
constexpr int16_t STATUS_NO_OUTPUT = 14;          // the values or the help were not written
constexpr int16_t STATUS_CANNOT_OPEN_FILE = 15;   // FILEname cannot be opened
constexpr int16_t STATUS_CANNOT_WRITE_BATCH = 16; // NAME.bat cannot be created or written
constexpr int16_t STATUS_NO_FILE_DATE = 17;       // DOS refused FILEname's date
constexpr int16_t STATUS_NO_MEMORY_TO_RUN = 18;   // KORVEL.COM was given less than 64 KB
constexpr int16_t STATUS_NEEDS_386 = 19;          // an 8086 or 286: KORVEL needs a 386
constexpr int16_t STATUS_ARGUMENT_ERROR = 20;     // the command line was refused
constexpr int16_t STATUS_BAD_ENVTYPE = 25;        // ENVtype outside 1 to 3
