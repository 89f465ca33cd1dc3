// The classic interface's open streams (datafps, indexfps, ... and the
// exception lists) lent to a database session: a session opens them on its own
// directory for the length of one call, and the classic interface gets its own
// back before it next uses them.
#ifndef LEXORA_LIB_LXUTIL_STREAMS_H_
#define LEXORA_LIB_LXUTIL_STREAMS_H_

#include <cstdint>
#include <string>

namespace lexora::detail {

// Closes whatever is open and opens every database file of `dir` for `owner`;
// the start-up messages go to `messages`. 0, or -1 with nothing left open.
int16_t open_streams(const void* owner, const std::string& dir, std::string* messages);
// Who holds the streams: null for the classic interface.
const void* stream_owner();
// Gives the streams back to the classic interface when it had opened them.
void restore_classic_streams();
// True once lxinit or re_lxinit has opened the streams for the classic interface.
bool classic_streams_open();
// The directory start-up would open now: LXSEARCHDIR when set, else the default.
std::string default_database_directory();

// Reopens the exception lists of the directory open now (morph).
int16_t reopen_exception_lists(std::string* messages);
// Drops the cousin pairs read from the cousin tops file (grouping).
void forget_cousin_tops();

}  // namespace lexora::detail

#endif  // LEXORA_LIB_LXUTIL_STREAMS_H_
