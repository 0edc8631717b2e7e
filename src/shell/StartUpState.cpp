// The start-up state.
#include "shell/StartUpState.h"

StartUpState shellState;

void resetStartUpState()
{
    shellState = StartUpState {};
}
