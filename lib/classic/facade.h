// The classic interface's start-up over the process's default database.
#ifndef LEXORA_LIB_CLASSIC_FACADE_H_
#define LEXORA_LIB_CLASSIC_FACADE_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "dbfile/dbfile.h"

// Opens database file `name` as a read-only stream, relative to the directory
// the last start-up resolved (the same version of it the default database
// opened). On failure returns null and, when `message` is given, writes it
// (a printf format taking the file's full path) into `sink` when given, else
// to the error stream; a file refused for what it is (a FIFO, a device, a
// directory, too large) gets the reason appended to the message's line.
FILE* lx_open_db_stream(const char* name, const char* message, std::string* sink = nullptr,
                        std::int64_t max_bytes = lexora::kMaxDbFileBytes);

#endif  // LEXORA_LIB_CLASSIC_FACADE_H_
