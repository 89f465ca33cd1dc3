/*
 * Fixed answers to sense and index lookups: whatever the arguments, the functions return null or
 * 0, except GetLXStr, which hands back the caller's own pointer unchanged.
 */
#include "lexora/lxutil.h"

char* GetLXStr(char* searchstr, int) { return searchstr; }
SynsetPtr GetSynsetForSense(const char*) { return nullptr; }
int32_t GetDataOffset(const char*) { return 0; }
int GetPolyCount(const char*) { return 0; }
char* GetWORD(const char*) { return nullptr; }
int GetPOS(const char*) { return 0; }
char* FmtSynset(SynsetPtr, int) { return nullptr; }
char* LXSnsToStr(IndexPtr, int) { return nullptr; }
IndexPtr GetValidIndexPointer(const char*, int) { return nullptr; }
int GetLXSense(const char*, const char*) { return 0; }
