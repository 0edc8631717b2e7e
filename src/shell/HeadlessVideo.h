// A start without a display: neither DISPLAY nor WAYLAND_DISPLAY names one, so the engine runs on
// SDL's dummy video driver instead of letting SDL try (and load) every real one.
#pragma once

// Before anything starts SDL's video: when there is no display and the user chose no video driver
// (SDL_VIDEODRIVER), makes SDL's dummy driver the video driver and says once on standard error
// that the title runs headless. True when it did.
bool chooseHeadlessVideo();
