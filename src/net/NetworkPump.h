// The network family's per-frame work on the main thread.
#pragma once

// Polls the network manager with a budget of ms and delivers the recorded socket events to the
// scripts' callbacks.
void networkPump(int ms);
// Polls the network manager with a budget of ms when it exists.
void networkPoll(int ms);
