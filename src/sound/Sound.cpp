// The sound base: its id from the sound range.
#include "engine/Sound.h"

#include "foundation/IdRanges.h"

namespace {

constexpr unsigned kSoundIdOwner = 4;

}

PSound::PSound()
    : m_id(allocateId(kSoundIdOwner))
{
}

PSound::~PSound()
{
    releaseId(kSoundIdOwner, m_id);
}
