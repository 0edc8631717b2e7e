// The per-frame network work: nothing to poll or deliver until a connection can be opened.
#include "net/NetworkPump.h"

void networkPump(int)
{
}
void networkPoll(int)
{
}
