// The modal wait of the Window natives' modal picture: the program waits, without frames, for the
// next key or click.
#pragma once

// Releases the sound device, then every 20 ms pumps messages (a quit message ends the program) and
// polls the mouse while input is active, until a key is queued or a click byte is set; takes the
// sound device back. The key stays in the queue.
void modalWaitLoop();
