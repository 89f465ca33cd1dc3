// Help texts of the searches, per part of speech (module lxhelp).
#ifndef LEXORA_LXHELP_H_
#define LEXORA_LXHELP_H_

extern const char* const nounhelps[];
extern const char* const verbhelps[];
extern const char* const adjhelps[];
extern const char* const advhelps[];
extern const int lxhelp_counts[5];            // entries of each table by part of speech
extern const char* const* const helptext[5];  // helptext[pos][j], pos 1..4

#endif  // LEXORA_LXHELP_H_
