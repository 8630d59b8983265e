// The process entry. On Windows the program is a GUI-subsystem executable built with -municode;
// the mingw-w64 start-up calls wmain for both subsystems. Arguments are read by the platform layer.
#include "cli/cli.h"

#ifdef _WIN32
int wmain() { return bs::program_main(); }
#else
int main() { return bs::program_main(); }
#endif
