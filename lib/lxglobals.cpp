// The library's tables, flags and counters: data only, defined once.
#include "lexora/globals.h"

// Constant tables looked up by position, then the process-wide counters, flags and streams in
// their starting state. Inserting or reordering an entry renumbers those after it, and the tables
// do not all end alike: some close with a null pointer, others only with their declared size.
const char* const partnames[6] = {"", "noun", "verb", "adj", "adv", nullptr};
// Six characters and the terminating NUL fill the array exactly. Position 4 is 'r' because 'a'
// already stands for "adj" at 3; position 5 repeats 'a', where partnames has its null.
const char partchars[7] = " nvara";

// Empty strings hold places so that later symbols keep their index: "+" is 21 only because 19 and
// 20 are filled. Lookup by text needs whole-string comparison, since "#" (13) is also the start of
// "#m" (6).
const char* const ptrtyp[28] = {
    "",  "!", "@", "~",  "*", "&", "#m", "#s", "#p", "%m", "%s", "%p", "%", "#",
    ">", "<", "^", "\\", "=", "",  "",   "+",  "",   "",   "",   "",   "",  nullptr,
};

const char* const adjclass[4] = {"", "(p)", "(a)", "(ip)"};

// No null ends this table, so a loop must stop at 45. The order is not alphabetical throughout:
// "adj.ppl" is 44, far from "adj.all" at 0, and sorting would renumber it.
const char* const lexfiles[45] = {
    "adj.all",          "adj.pert",           "adv.all",
    "noun.Tops",        "noun.act",           "noun.animal",
    "noun.artifact",    "noun.attribute",     "noun.body",
    "noun.cognition",   "noun.communication", "noun.event",
    "noun.feeling",     "noun.food",          "noun.group",
    "noun.location",    "noun.motive",        "noun.object",
    "noun.person",      "noun.phenomenon",    "noun.plant",
    "noun.possession",  "noun.process",       "noun.quantity",
    "noun.relation",    "noun.shape",         "noun.state",
    "noun.substance",   "noun.time",          "verb.body",
    "verb.change",      "verb.cognition",     "verb.communication",
    "verb.competition", "verb.consumption",   "verb.contact",
    "verb.creation",    "verb.emotion",       "verb.motion",
    "verb.perception",  "verb.possession",    "verb.social",
    "verb.stative",     "verb.weather",       "adj.ppl",
};

// Sentence frames sit at 1 to 35; both ends, 0 and 36, are empty strings rather than null.
const char* const frametext[37] = {
    "",
    "Something ----s",
    "Somebody ----s",
    "It is ----ing",
    "Something is ----ing PP",
    "Something ----s something Adjective/Noun",
    "Something ----s Adjective/Noun",
    "Somebody ----s Adjective",
    "Somebody ----s something",
    "Somebody ----s somebody",
    "Something ----s somebody",
    "Something ----s something",
    "Something ----s to somebody",
    "Somebody ----s on something",
    "Somebody ----s somebody something",
    "Somebody ----s something to somebody",
    "Somebody ----s something from somebody",
    "Somebody ----s somebody with something",
    "Somebody ----s somebody of something",
    "Somebody ----s something on somebody",
    "Somebody ----s somebody PP",
    "Somebody ----s something PP",
    "Somebody ----s PP",
    "Somebody's (body part) ----s",
    "Somebody ----s somebody to INFINITIVE",
    "Somebody ----s somebody INFINITIVE",
    "Somebody ----s that CLAUSE",
    "Somebody ----s to somebody",
    "Somebody ----s to INFINITIVE",
    "Somebody ----s whether INFINITIVE",
    "Somebody ----s somebody into V-ing something",
    "Somebody ----s something with something",
    "Somebody ----s INFINITIVE",
    "Somebody ----s VERB-ing",
    "It ----s that CLAUSE",
    "Something ----s INFINITIVE",
    "",
};

const char* const lxrelease = "1.5";

int16_t SenseCount = 0;
int16_t OutSenseCount = 0;
int16_t fnflag = 0;
int16_t dflag = 1;
int16_t saflag = 1;
int16_t frflag = 0;
int16_t abortsearch = 0;
int16_t OpenDB = 0;

// The classic interface's streams and lexicographer file names, set by its
// start-up.
FILE* datafps[5] = {};
FILE* indexfps[5] = {};
FILE* sensefp = nullptr;
FILE* cousinfp = nullptr;
FILE* cousinexcfp = nullptr;
// The length is kept apart in lx_filename_count; null and 0 agree at the start, so a loop bounded
// by the count reads nothing.
char** lx_filenames = nullptr;
int16_t lx_filename_count = 0;
int16_t datastart = 0;
