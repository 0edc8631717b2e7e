// What the natives that take a sprite, bitmap or sound id cost as a title makes more of them: a
// Vesko loop makes N objects (sprites each shown with a CAN asset, 32-bit 8 × 8 bitmaps, sounds),
// calls one native on each id oldest first (Sprite:xpos, Bitmap:getXSize, Sound:getVolume), then
// destroys each oldest first. At 10^4 and 10^5 objects: ten times the objects may cost at most 15
// times the time. SDL's dummy video driver stands in for the display.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/support/InMemoryTitle.h"
#include "ScriptLoops.h"
#include "TimeRatioReport.h"
#include "assets/LumpKind.h"
#include "cangen/CanWriter.h"
#include "engine/IdTables.h"
#include "foundation/IdRanges.h"
#include "natives/BitmapNatives.h"
#include "natives/SpriteNatives.h"
#include "sound/MilesSoundManager.h"
#include "sound/SoundNatives.h"

namespace {

constexpr uint32_t kCanLump = 4343;

// A one-frame CAN of one 8 × 8 cel, in the lump controller as kCanLump.
void addCanLump()
{
    cangen::CanFileSpec spec;
    spec.key = 0x8010;
    spec.palettes = { cangen::CanPalette {} };
    spec.cels = { cangen::CanPicture { 8, 8, true, std::vector<uint16_t>(64, 0x1234) } };
    cangen::CanAnimationSpec animation;
    animation.right = animation.bottom = 8;
    animation.layerIds = { 1 };
    animation.layerPalettes = { 0 };
    animation.frames = { cangen::CanFrame { { { 0, 0, 0 } }, {}, {} } };
    spec.animations = { animation };
    cacheLump(kCanLump, cangen::writeCan(spec), LUMP_CAN);
}

// The engine with a display, a sound manager without output, the three id tables and the Sprite,
// Bitmap and Sound natives, made once.
void startTitle()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    startDisplayTitle("idnatives", 640, 480);
    registerIdRange(1, 10000000, 19999999);
    registerIdRange(2, 20000000, 29999999);
    registerIdRange(3, 500000000, 999999999);
    registerIdRange(4, 30000000, 39999999);
    resizeSpriteTable(128);
    resizeBitmapTable(128);
    resizeSoundTable(128);
    getEngine()->soundManager = new PMilesSoundManager;
    registerSpriteNatives();
    registerBitmapNatives();
    registerSoundNatives();
    addCanLump();
}

// How one kind of object is made, looked up and destroyed, in the assembler's words; each "make"
// leaves the new id on the stack, each "lookUp" takes the id and leaves one value.
struct Kind {
    const char* className;
    const char* make;
    const char* show; // takes the id, leaves nothing
    const char* lookUp;
    const char* destroy;
};

constexpr Kind kSprites { "SpriteIds", "syscall 30001", "push_int32 0\n  push_int32 4343\n  syscall 30003\n  pop",
    "syscall 30010", "syscall 30004" };
constexpr Kind kBitmaps { "BitmapIds", "push_int32 8\n  push_int32 8\n  push_int32 32\n  syscall 100001", "",
    "syscall 100025", "syscall 100031" };
constexpr Kind kSounds { "SoundIds", "syscall 80001", "", "syscall 80010", "syscall 80002" };

// run()V of the class: count objects made into the array ids[1..count], each shown; each looked
// up, oldest first; each destroyed, oldest first.
std::string classText(const Kind& kind, const std::string& name, int count)
{
    const std::string element = oldestFirstIndex(count) + "  push_local[] 1\n";
    std::string text = ".class " + name + "\n.method run()V script static\n.locals INT32[] INT32\n";
    text += "  push_int32 " + std::to_string(count) + "\n  push_int8 1\n  add_int\n  push_local 1\n  dim[]\n  pop_local 1\n";
    std::string make = std::string("  ") + kind.make + "\n" + oldestFirstIndex(count) + "  pop_local[] 1\n";
    if (*kind.show)
        make += element + "  " + kind.show + "\n";
    text += countedLoop("make", count, make);
    text += countedLoop("lookUp", count, element + "  " + kind.lookUp + "\n  pop\n");
    text += countedLoop("destroy", count, element + "  " + kind.destroy + "\n");
    return text + "  end\n";
}

void runKind(benchmark::State& state, const Kind& kind)
{
    startTitle();
    const int count = int(state.range(0));
    const std::string name = std::string(kind.className) + std::to_string(count);
    timeScriptRuns(state, name, classText(kind, name, count));
    state.SetItemsProcessed(state.iterations() * count);
}

void spriteIds(benchmark::State& state)
{
    runKind(state, kSprites);
    if (spriteTable().count() != 0)
        state.SkipWithError("sprites left behind");
}
void bitmapIds(benchmark::State& state)
{
    runKind(state, kBitmaps);
    if (bitmapTable().count() != 0)
        state.SkipWithError("bitmaps left behind");
}
void soundIds(benchmark::State& state)
{
    runKind(state, kSounds);
    if (soundTable().count() != 0)
        state.SkipWithError("sounds left behind");
}
BENCHMARK(spriteIds)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(bitmapIds)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(soundIds)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

constexpr TimeRatio kRatios[] = {
    { "sprites: 10^5 / 10^4", "spriteIds/100000", "spriteIds/10000", 15 },
    { "bitmaps: 10^5 / 10^4", "bitmapIds/100000", "bitmapIds/10000", 15 },
    { "sounds: 10^5 / 10^4", "soundIds/100000", "soundIds/10000", 15 },
};

}

int main(int argc, char** argv)
{
    return runWithTimeRatios(argc, argv, kRatios);
}
