// The classic start-up's database directory, shared by the modules that open
// its files (start-up itself and the morphology's exception lists).
#ifndef LEXORA_LIB_LXUTIL_STARTUP_FILES_H_
#define LEXORA_LIB_LXUTIL_STARTUP_FILES_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dbfile/dbfile.h"

// Opens database file `name` as a read-only stream, relative to the directory
// the last start-up resolved. On failure returns null and, when `message` is
// given, writes it (a printf format taking the file's full path) into `sink`
// when given, else to the error stream; a file refused for what it is (a
// FIFO, a device, a directory, too large) gets the reason appended to the
// message's line.
FILE* lx_open_db_stream(const char* name, const char* message, std::string* sink = nullptr,
                        std::int64_t max_bytes = lexora::kMaxDbFileBytes);

// The exception list streams of the classic interface, by part of speech 1-4
// (null when not open); opened with the rest of the start-up's files.
FILE* lx_exception_stream(int pos);
// Opens the exception lists of the directory open now, reporting each that
// cannot be opened into `sink` (else the error stream); 0 or -1.
int16_t lx_open_exception_lists(std::string* sink = nullptr);
void lx_close_exception_lists();
bool lx_exception_lists_open();

// The cousin top pairs of the open cousin tops file, read on first use and
// dropped when the streams are closed.
const std::vector<std::pair<uint32_t, uint32_t>>& lx_cousin_tops();
// The pair of one line of that file (two offsets), or nothing.
std::optional<std::pair<uint32_t, uint32_t>> lx_parse_cousin_pair(const std::string& line);

// Counts the openings of the start-up's streams, so that state derived from
// them elsewhere can tell it is stale.
unsigned lx_stream_generation();

#endif  // LEXORA_LIB_LXUTIL_STARTUP_FILES_H_
