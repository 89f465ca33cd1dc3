// What the editing routines (edit.cpp) share with the stream search of the
// classic interface (stream.cpp).
#ifndef LEXORA_LIB_BINSEARCH_STREAM_H_
#define LEXORA_LIB_BINSEARCH_STREAM_H_

#include <cstdio>

#include "lexora/types.h"

namespace lexora::detail::sorted {

// The module's line buffer: the line the last search found (or read), cut at
// 8191 characters.
char* stream_line();
// The insertion point the last search_key left.
long& stream_offset();
// bin_search_key with -1 for a file that could not be searched, so that the
// editing routines never write at an insertion point they did not find.
int search_key(const char* word, FILE* fp);
// Reads the line at the stream's position into the line buffer (cut at 8191
// characters) and skips the rest of it; returns the line's full length.
long read_whole_line(FILE* fp);
// Answers bin_search for a stream whose file another reader holds: -1 when
// `fp` is not one of its streams (the stream is bisected then), else 1 with
// the line keyed `word` in `line` (cut at 8191 characters, terminated), or 0
// when there is none.
using StreamAnswer = int (*)(FILE* fp, const char* word, char (&line)[LX_INDEX_LINE]);
// Installs `answer` (null: every stream is bisected).
void set_stream_answer(StreamAnswer answer);

}  // namespace lexora::detail::sorted

#endif  // LEXORA_LIB_BINSEARCH_STREAM_H_
