// The one function the library takes from the program that uses it, for the
// link checks of the library's modules (lib/CMakeLists.txt) only.
#include <cstdint>

int16_t stopsearch() { return 0; }
