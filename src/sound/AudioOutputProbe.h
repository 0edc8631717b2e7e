// Whether SDL can give the sound system an output device at all, and through which driver: the
// user's SDL_AUDIODRIVER when set, else the first of SDL's real drivers (not "dummy" or "disk")
// whose default output opens. A machine without sound hardware or a sound server has none, which
// is a different case from a device that exists but refuses the format asked for.
#pragma once

#include <string>

// Looks for a driver whose default output device opens in a common format (any format SDL offers
// is accepted) and closes it again. When the user named no driver, the one found becomes SDL's
// audio driver hint, so that the output opened afterwards uses it. False, with SDL's reasons (one
// a driver tried) in reason, when no driver opens a device. Leaves SDL's audio subsystem as it
// found it.
bool findAudioOutput(std::string& reason);
