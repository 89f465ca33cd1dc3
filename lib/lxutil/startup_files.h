// The classic start-up's database directory, shared by the modules that open
// its files (start-up itself and the morphology's exception lists).
#ifndef LEXORA_LIB_LXUTIL_STARTUP_FILES_H_
#define LEXORA_LIB_LXUTIL_STARTUP_FILES_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbfile/dbfile.h"

// Opens database file `name` as a read-only stream, relative to the directory
// the last start-up resolved. On failure returns null and, when `message` is
// given, writes it (a printf format taking the file's full path) into `sink`
// when given, else to the error stream; a file refused for what it is (a
// FIFO, a device, a directory, too large) gets the reason appended to the
// message's line.
FILE* lx_open_db_stream(const char* name, const char* message, std::string* sink = nullptr,
                        std::int64_t max_bytes = lexora::kMaxDbFileBytes);

#endif  // LEXORA_LIB_LXUTIL_STARTUP_FILES_H_
