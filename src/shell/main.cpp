// The engine executable. A title runs it under its own name (a symbolic link to gorvax), since the
// application name is the executable's file name.
#include "foundation/SdlLargeBlocks.h"
#include "shell/StandardStreams.h"
#include "shell/StartUp.h"

int main(int argc, char** argv)
{
    openClosedStandardStreams();
    useLargeBlocksForSdl();
    return winMain(argc, argv);
}
