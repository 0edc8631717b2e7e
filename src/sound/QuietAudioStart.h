// Starting SDL's audio and opening an output device without the sound libraries' own diagnostics on
// the terminal. On a machine without sound, ALSA reports every configuration step that finds no
// card, sndio's ALSA back end prints the failed open as well, and PipeWire's client library, where
// it is installed without the server's configuration, reports the missing configuration: a score
// of lines at every start that say no more than the one line the engine writes itself.
//
// ALSA's reports go to an error handler of its own, so the handler that drops them is installed
// through ALSA itself (opened by name, never linked: the static SDL loads it only with a driver that
// needs it). It is installed once, while no SDL audio thread uses ALSA, and stays for the process.
// sndio and PipeWire print on stdio's standard error and offer no hook: while SDL starts its audio,
// and while it opens a device on the sndio driver, stdio's stderr stream writes to /dev/null. Descriptor 2 itself is never
// touched, so sanitizer reports and every raw write still reach the terminal; everything else the
// engine prints on stdio's standard error comes from the main thread, which is in the open.
#pragma once

#include <SDL.h>

// As SDL_InitSubSystem(SDL_INIT_AUDIO): true when SDL's audio subsystem started, on the driver SDL's
// hints choose; what the drivers print while they start is dropped. ALSA's reports are dropped from the moment ALSA is in the process: when the driver
// that started brought it in, the subsystem is stopped and started again around the handler's
// installation (the ALSA driver runs a device watcher of its own).
bool startAudioQuietly();

// As SDL_OpenAudioDevice on the default output of the started subsystem; what sndio prints while
// the device opens is dropped.
SDL_AudioDeviceID openOutputQuietly(const SDL_AudioSpec& wanted, SDL_AudioSpec& obtained, int allowedChanges);
