// The start-up state.
#include "host/StartUpState.h"

StartUpState shellState;

void resetStartUpState()
{
    shellState = StartUpState {};
}
