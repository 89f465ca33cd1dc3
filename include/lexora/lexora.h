// The Lexora library: everything a program built on it needs, the classic
// interface and the database sessions.
#ifndef LEXORA_LEXORA_H_
#define LEXORA_LEXORA_H_

#include "lexora/binsearch.h"
#include "lexora/database.h"
#include "lexora/globals.h"
#include "lexora/lxassert.h"
#include "lexora/lxgrep.h"
#include "lexora/lxhelp.h"
#include "lexora/lxutil.h"
#include "lexora/morph.h"
#include "lexora/regexp.h"
#include "lexora/search.h"
#include "lexora/types.h"

#endif  // LEXORA_LEXORA_H_
