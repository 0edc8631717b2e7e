// The sound triggers of a tile map: circles around map points whose sound starts when the view's
// centre comes within the inner and fade radii, plays at full volume inside the inner circle,
// fades linearly with the squared distance across the fade ring, pans with the trigger's place
// left or right of the view and stops when the view moves away.
//
//      d² = (view centre - trigger)²      A = inner radius², B = fade radius²
//      d² <= A          volume 100
//      A < d² <= A + B  volume |trunc((d² - A - B) / B × 100)|, falling to 0 at A + B
//      d² > A + B       stopped
//
// Squares are taken in 64 bits (distances in 128), so no placement or view overflows them.
#include "natives/tilemap/TileMap.h"

#include <cmath>

#include "assets/LumpController.h"
#include "engine/EngineState.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "foundation/LastError.h"
#include "natives/Rounding.h"
#include "vm/ScriptError.h"

namespace {

// Sound triggers take their uids from 99000 on, for the life of the process.
uint32_t nextTriggerUid = 99000;

PSoundManager* soundManager()
{
    CEngineState* engine = getEngineState();
    return engine ? engine->soundManager : nullptr;
}

}

// ---- The trigger's sound ----

namespace {

void triggerSound(CTileMapSoundTrigger& trigger)
{
    PSoundManager* manager = soundManager();
    PSound* sound = manager ? manager->createSound() : nullptr;
    if (!sound) {
        scriptWarning("%s", "(triggerSound) Sound:create Sound Manager unable to create sound\n");
        return;
    }
    CLump* lump = getEngineState()->lumpController.getLump(trigger.soundAsset);
    if (!lump) {
        scriptError("(triggerSound) Sound:open attempted to load sound lump id %d that doesn't exist\n",
            int32_t(trigger.soundAsset));
        manager->destroySound(sound);
        return;
    }
    setLastErrorCode(0);
    if (!sound->open(lump)) {
        if (getLastErrorCode() == 0)
            scriptError("(triggerSound) Sound error: %s", sound->lastError());
        else
            scriptError("(triggerSound) Sound:open unable to load sound lump id %d\n", int32_t(trigger.soundAsset));
    }
    sound->setVolume(0);
    sound->play(0);
    trigger.sound = sound;
}

void adjustTriggerSound(CTileMapSoundTrigger& trigger, int32_t volume, int32_t pan)
{
    if (!trigger.sound) {
        scriptWarning("%s", "ERROR adjusting non-existing sound!");
        return;
    }
    trigger.sound->setVolume(volume);
    trigger.sound->setPan(pan);
}

void stopTriggerSound(CTileMapSoundTrigger& trigger)
{
    if (!trigger.sound)
        scriptWarning("%s", "ERROR stopping non-existing sound!");
    delete trigger.sound; // a sound outlives its manager as an object that plays nothing
    trigger.sound = nullptr;
}

}

// ---- The map's triggers ----

uint32_t CTileMap::addSoundTrigger(int32_t x, int32_t y, int32_t innerRadius, int32_t fadeRadius, uint32_t soundAsset)
{
    auto trigger = std::make_unique<CTileMapSoundTrigger>();
    trigger->uid = nextTriggerUid++;
    trigger->x = x;
    trigger->y = y;
    trigger->innerSquared = int64_t(innerRadius) * innerRadius;
    trigger->fadeSquared = int64_t(fadeRadius) * fadeRadius;
    trigger->soundAsset = soundAsset;
    trigger->slot = m_triggers.size();
    m_triggerUids.add(trigger->uid, trigger.get());
    m_triggers.push_back(std::move(trigger));
    return m_triggers.back()->uid;
}

void CTileMap::removeSoundTrigger(uint32_t uid)
{
    CTileMapSoundTrigger* trigger = m_triggerUids.first(
        uid, [](const CTileMapSoundTrigger& a, const CTileMapSoundTrigger& b) { return a.slot < b.slot; });
    if (!trigger)
        return;
    if (trigger->sound)
        stopTriggerSound(*trigger);
    m_triggerUids.remove(uid, trigger);
    const size_t slot = trigger->slot;
    m_triggers[slot] = std::move(m_triggers.back()); // the last entry moves into the freed place
    m_triggers[slot]->slot = slot;
    m_triggers.pop_back();
}

void CTileMap::setNextSoundTriggerUid(uint32_t uid)
{
    nextTriggerUid = uid;
}

void CTileMap::updateSoundTriggers(int32_t cameraX, int32_t cameraY, int32_t width, int32_t height)
{
    if (!soundManager())
        return; // without sound the triggers are silent
    for (const std::unique_ptr<CTileMapSoundTrigger>& held : m_triggers) {
        CTileMapSoundTrigger& trigger = *held;
        const __int128 dx = int64_t(width / 2) - trigger.x + cameraX;
        const __int128 dy = int64_t(height / 2) - trigger.y + cameraY;
        const __int128 distance = dx * dx + dy * dy;
        const int64_t inner = trigger.innerSquared, fade = trigger.fadeSquared;
        if (distance > __int128(inner) + fade) {
            if (trigger.playing) {
                stopTriggerSound(trigger);
                trigger.playing = false;
            }
            continue;
        }
        if (!trigger.playing) {
            trigger.playing = true;
            triggerSound(trigger);
            continue;
        }
        const double factor = distance <= inner ? 1.0 : double(distance - inner - fade) / double(fade);
        const int64_t offset = int64_t(trigger.x) - cameraX;
        int32_t pan = 50;
        if (offset < 0 || offset > width) {
            // Beyond the view: 50 plus one step per whole hundredth of the view's width (in whole
            // pixels) past its edge. A view narrower than 100 pixels has no whole pixel a
            // hundredth: its steps are fractions of a pixel, and one of no width has none.
            const int64_t beyond = offset > 0 ? offset - width : offset;
            const int64_t step = width / 100;
            if (step != 0) {
                pan = clampToInt(beyond / step + 50);
            } else {
                const double fraction = width / 100.0;
                pan = truncatedToInt(
                    std::trunc(fraction > 0 ? double(beyond) / fraction : double(beyond) * INFINITY) + 50.0);
            }
        }
        adjustTriggerSound(trigger, std::abs(truncatedToInt(factor * 100.0)), pan);
    }
}

void CTileMap::stopAllTriggerSounds()
{
    for (const std::unique_ptr<CTileMapSoundTrigger>& trigger : m_triggers)
        if (trigger->playing) {
            stopTriggerSound(*trigger);
            trigger->playing = false;
        }
}
