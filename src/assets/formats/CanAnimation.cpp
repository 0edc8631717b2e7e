// The sprite image of a CAN lump.
#include "assets/formats/CanAnimation.h"

#include <algorithm>
#include <climits>
#include <list>
#include <unordered_map>

#include "assets/AssetErrors.h"
#include "assets/Lump.h"
#include "assets/LumpKind.h"
#include "assets/formats/CanFormat.h"
#include "foundation/LastError.h"
#include "foundation/Logger.h"
#include "foundation/Memory.h"
#include "pixels/blit/CelDecoders.h"

namespace {

// The fixed header is 28 bytes: tag (0), version (4), three words (8 to 19), key (20) and the
// animation count N (24), as load reads them. The animation table starts right after, at offset
// 28.
constexpr uint32_t headerFixedSize = 28; // tag, version, 3 words, key, N
// The fixed part of a record is 11 words (44 bytes). Frame count at +0, layer count at +4, an
// unused word at +8, the origin at +12 and +16, bounds at +20 to +32, default palette at +36 and
// link count K at +40. The link ids start at record + 44.
constexpr uint32_t recordFixedWords = 11; // F, L, unused, origin, bounds, default palette, K

// Each cel is validated at most once, on first use by celUsable. It then stays checked or damaged
// until the next load resets all cels to unchecked.
enum CelState : uint8_t { celUnchecked = 0, celChecked = 1, celDamaged = 2 };

// Source colours carry red in bits 16 to 23, green in 8 to 15, blue in 0 to 7 and the flags byte
// in 24 to 31. The 16-bit formats keep the top bits of each channel. For 0x00FF8040 in RGB555, red
// gives 0x7C00, green 0x200 and blue 0x08, so the result is 0x7E08.
uint32_t convertColour(uint32_t c, PixelFormat format)
{
    switch (format) {
    case PixelFormatRgb555:
        return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x3E0) | ((c >> 3) & 0x1F);
    case PixelFormatRgb565:
        return ((c >> 8) & 0xF800) | ((c >> 5) & 0x7E0) | ((c >> 3) & 0x1F);
    // ARGB4444 keeps the high nibble of each byte, so the top nibble of the flags byte becomes the
    // alpha nibble.
    case PixelFormatArgb4444:
        return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0xF0) | ((c >> 4) & 0x0F);
    case PixelFormatIndexed8:
    case PixelFormatRgb24:
    case PixelFormatRgb32:
        return c;
    // Formats not listed convert every colour to 0.
    default:
        return 0;
    }
}

// Clamps a 64-bit result into the int32 range. For example, 3000000000 becomes INT32_MAX instead
// of wrapping to a negative value.
int32_t saturate(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The animations attached to each lump, so that a palette written into a lump reaches them all;
// each animation keeps its place in its lump's list, so that it leaves it at once however many
// share the lump.
std::unordered_map<const CLump*, std::list<CCanAnimation*>>& animationsByLump()
{
    // A function-local static, so the map is built on first use. Each list holds the animations
    // attached to one lump, in attach order.
    static std::unordered_map<const CLump*, std::list<CCanAnimation*>> animations;
    return animations;
}

// The caller owns the returned block of values.size() words. It is null when memAlloc fails, and
// it carries no terminator or count.
uint32_t* copyToHeap(const std::vector<uint32_t>& values)
{
    auto* copy = static_cast<uint32_t*>(memAlloc(int(values.size() * 4)));
    if (copy)
        std::copy(values.begin(), values.end(), copy);
    return copy;
}

}

// Bounds queries select the animation and frame they ask about and put the selection back as it
// was, with the layers' visibility and render states (which a reselection would rebuild).
class CCanAnimation::SelectionGuard {
public:
    // Only the animation and frame are saved up front. Visibility and render states are copied
    // only when the animation really changes, because only setAnimation rebuilds them. setFrame is
    // skipped when the frame is already selected.
    SelectionGuard(CCanAnimation& owner, uint32_t animationId, int frameIndex)
        : m_owner(owner)
        , m_animation(owner.m_currentAnimation)
        , m_frame(owner.m_currentFrame)
        , m_switched(animationId != owner.m_currentAnimation)
    {
        if (m_switched) {
            m_visible = owner.m_visible;
            m_states = owner.m_renderStates;
            owner.setAnimation(animationId);
        }
        if (frameIndex != owner.m_currentFrame)
            owner.setFrame(frameIndex);
    }
    // Calling setAnimation rebuilds the layer tables of the saved animation. The plain assignment
    // then puts back the exact saved id, which setAnimation(0) would replace with the first
    // entry's id. It also covers the case where setAnimation returns early.
    ~SelectionGuard()
    {
        if (m_switched) {
            m_owner.setAnimation(m_animation);
            m_owner.m_currentAnimation = m_animation;
            // The saved visibility and states are restored only when the saved animation again has
            // the same layer count, so a mismatched copy is never indexed by layer.
            if (m_visible.size() == m_owner.m_visible.size())
                m_owner.m_visible = m_visible;
            if (m_states.size() == m_owner.m_renderStates.size())
                m_owner.m_renderStates = m_states;
        }
        // The frame is always reselected, since the query's setFrame or the animation switch moved
        // m_frame.
        m_owner.setFrame(m_frame);
    }

private:
    CCanAnimation& m_owner;
    uint32_t m_animation;
    int m_frame;
    bool m_switched;
    // Filled only when m_switched, so an unswitched guard restores nothing here.
    std::vector<uint8_t> m_visible;
    std::vector<SpriteRenderState> m_states;
};

CCanAnimation::~CCanAnimation()
{
    destroy();
}

void CCanAnimation::destroy()
{
    // release already clears m_hiddenIds as well, so destroy leaves no per-lump or per-id state
    // behind.
    release();
    m_hiddenIds.clear();
}

const uint8_t* CCanAnimation::data() const
{
    return m_lump->data;
}

// Reads one word at a byte offset of the attached lump, so a lump must be attached. Offsets come
// from tables that load and recordIsUsable have range-checked.
uint32_t CCanAnimation::word(uint64_t offset) const
{
    return canWord(m_lump->data, offset);
}

bool CCanAnimation::load(CLump* lump, CSpriteImageOwner* sprite)
{
    if (!lump || mapLumpKind(int(lump->kind), false) != LUMP_CAN) {
        setLastErrorCode(MEDIAERR_LUMP_TYPE);
        return false;
    }
    // The previous lump is released before the new one is validated. A load that fails below
    // therefore leaves the animation empty rather than showing the old lump.
    if (m_lump)
        release();
    const uint32_t size = lump->size;
    const uint8_t* bytes = lump->data;
    // The header must be whole and start with the CAN tag before any count is read.
    if (!bytes || size < headerFixedSize || canWord(bytes, 0) != CanTagAcan) {
        setLastErrorCode(MEDIAERR_INVALID_CAN);
        return false;
    }
    const uint32_t version = canWord(bytes, 4);
    if (version < CanMinVersion) {
        setLastErrorCode(MEDIAERR_CAN_VERSION);
        return false;
    }
    // The tables follow each other: N animations, P palettes, M cels, the version-6 word.
    const uint32_t animations = canWord(bytes, 24);
    uint64_t at = headerFixedSize;
    // The range 8N + 4 covers the animation entries plus the palette-count word that follows them.
    // For N = 2, the entries take bytes 28 to 43 and P sits at 44.
    bool valid = canRangeInside(at, 8 * uint64_t(animations) + 4, size);
    const uint64_t paletteCountAt = at + 8 * uint64_t(animations);
    const uint32_t palettes = valid ? canWord(bytes, paletteCountAt) : 0;
    // At least one palette is required, because palette 0 is copied into the shared palette by
    // resetPalette. The range 4P + 4 covers the palette offsets plus the cel-count word.
    valid = valid && palettes >= 1 && palettes <= CanMaxPalettes
        && canRangeInside(paletteCountAt + 4, 4 * uint64_t(palettes) + 4, size);
    const uint64_t celCountAt = paletteCountAt + 4 + 4 * uint64_t(palettes);
    const uint32_t cels = valid ? canWord(bytes, celCountAt) : 0;
    valid = valid && canRangeInside(celCountAt + 4, 4 * uint64_t(cels), size);
    const uint64_t extraAt = celCountAt + 4 + 4 * uint64_t(cels);
    // Only this version carries the extra word after the cel table, and only then must it fit in
    // the lump.
    if (valid && version == CanClassCodeVersion)
        valid = canRangeInside(extraAt, 4, size);
    // Each palette offset read from the table must have a whole palette (CanPaletteSize bytes)
    // inside the lump.
    for (uint32_t i = 0; valid && i < palettes; ++i)
        valid = canRangeInside(canWord(bytes, paletteCountAt + 4 + 4 * uint64_t(i)), CanPaletteSize, size);
    if (!valid) {
        setLastErrorCode(MEDIAERR_INVALID_CAN);
        return false;
    }

    letGoOfLump(); // of a lump attached before (a tile-map feature reopened)
    owner = sprite;
    m_lump = lump;
    // This lock is taken once per attach and given back in letGoOfLump.
    ++lump->lockCount;
    std::list<CCanAnimation*>& attached = animationsByLump()[lump];
    // The list iterator is kept so letGoOfLump can erase this animation directly, whatever the
    // list's length.
    m_attachedAt = attached.insert(attached.end(), this);
    m_key = canWord(bytes, 20);
    animationCount = int32_t(animations);
    m_animationTable = headerFixedSize;
    m_paletteCount = palettes;
    // m_paletteTable and m_celTable point at the first offset word of each table, not at the count
    // words.
    m_paletteTable = uint32_t(paletteCountAt + 4);
    m_celCount = cels;
    m_celTable = uint32_t(celCountAt + 4);
    m_celState.assign(cels, celUnchecked);
    m_classCodeOffset = 0;
    if (version == CanClassCodeVersion)
        m_classCodeOffset = canCheckedClassCodeOffset(bytes, size, canWord(bytes, extraAt));
    // The converted palettes are sized only on the next line and the target is cleared after it.
    // So this call only fills the shared copy, and conversion waits for the next setTarget.
    resetPalette();
    m_convertedPalettes.assign(palettes, Palette {});
    // With no target, the next setTarget with any buffer converts every palette, because its
    // convert test is true whenever m_target is null.
    m_target = nullptr;
    m_targetFormat = PixelFormatUnknown;
    // Selects the first table entry by its id. setAnimation looks ids up from the start of the
    // table, so a duplicate id resolves to this first entry too.
    if (animations > 0)
        setAnimation(word(m_animationTable));
    setFrame(0);
    return true;
}

void CCanAnimation::letGoOfLump()
{
    if (!m_lump)
        return;
    // Undoes the lock and registration made in load, in the same pairing.
    --m_lump->lockCount;
    const auto attached = animationsByLump().find(m_lump);
    attached->second.erase(m_attachedAt);
    // A lump's map entry is removed with its last animation, so the map never keeps empty lists.
    if (attached->second.empty())
        animationsByLump().erase(attached);
    m_lump = nullptr;
}

void CCanAnimation::release()
{
    letGoOfLump();
    m_key = 0;
    m_classCodeOffset = 0;
    m_animationTable = m_paletteCount = m_paletteTable = m_celCount = m_celTable = 0;
    m_celState.clear();
    m_sharedPalette.clear();
    m_convertedPalettes.clear();
    m_target = nullptr;
    m_targetFormat = PixelFormatUnknown;
    m_clip = RECT {};
    // A zero m_record is what the layer, frame and link methods test to mean no animation is
    // selected.
    m_record = m_linkCount = m_linkIds = m_defaultPalette = m_layerIds = m_layerPalettes = m_frames = m_frame = 0;
    m_visible.clear();
    m_triggers.clear();
    m_renderStates.clear();
    m_hiddenIds.clear();
    m_currentFrame = 0;
    layerCount = frameCount = animationCount = 0;
    regX = regY = savedRegX = savedRegY = 0;
    extent = RECT {};
    owner = nullptr;
}

CLump* CCanAnimation::lump()
{
    return m_lump;
}

// A record is used only when it lies wholly inside the lump, has frames, and every layer's
// palette exists.
bool CCanAnimation::recordIsUsable(uint32_t record) const
{
    const uint32_t size = m_lump->size;
    // A record offset of 0 stands for an entry without a record. The fixed 11 words must fit
    // before any of them is read.
    if (record == 0 || !canRangeInside(record, 4 * recordFixedWords, size))
        return false;
    const uint64_t frames = word(record);
    const uint64_t layers = word(uint64_t(record) + 4);
    const uint64_t links = word(uint64_t(record) + 40);
    const uint32_t defaultPalette = word(uint64_t(record) + 36);
    uint64_t at = uint64_t(record) + 4 * recordFixedWords;
    // At least one frame is required, because frameIndexOf clamps to frameCount - 1. The range 4K
    // + 4 covers the link ids plus one more word, which setAnimation also skips.
    if (frames == 0 || !canRangeInside(at, 4 * links + 4, size))
        return false;
    at += 4 * links + 4;
    // Each frame's trigger list is a count n followed by n trigger ids. Each list is range-checked
    // before the next count is read.
    for (uint64_t f = 0; f < frames; ++f) {
        if (!canRangeInside(at, 4, size))
            return false;
        const uint64_t n = word(at);
        if (!canRangeInside(at + 4, 4 * n, size))
            return false;
        at += 4 + 4 * n;
    }
    // Each frame record holds L cel indices, L position pairs and K link-point pairs, so 3L + 2K
    // words. For L = 3 and K = 1 that is 11 words, or 44 bytes per frame.
    const uint64_t frameWords = 3 * layers + 2 * links;
    // The L layer ids and L palette indices (8L bytes) come first, then all frame records.
    if (!canRangeInside(at, 8 * layers, size) || !canRangeInside(at + 8 * layers, 4 * frameWords * frames, size))
        return false;
    for (uint64_t i = 0; i < layers; ++i) {
        uint32_t index = word(at + 4 * layers + 4 * i);
        // CanDefaultPalette in a layer stands for the record's default palette. Either way the
        // resulting index must name an existing palette, which lets layerPaletteIndex and
        // drawLayer index m_convertedPalettes without a further check.
        if (index == CanDefaultPalette)
            index = defaultPalette;
        if (index >= m_paletteCount)
            return false;
    }
    return true;
}

void CCanAnimation::setAnimation(uint32_t id)
{
    if (!m_lump || animationCount == 0)
        return;
    uint32_t record = 0;
    bool found = false;
    for (int32_t i = 0; i < animationCount; ++i) {
        const uint64_t entry = m_animationTable + 8 * uint64_t(i);
        // An id of 0 selects the first entry and takes that entry's id as the current one.
        if (id == 0 || word(entry) == id) {
            id = word(entry);
            record = word(entry + 4);
            found = true;
            break;
        }
    }
    // The id is recorded even when it is not found or its record is unusable. In that case the
    // earlier record, frame, triggers and layer state all stay as they were.
    m_currentAnimation = id;
    if (!found || !recordIsUsable(record))
        return;

    frameCount = int32_t(word(record));
    layerCount = int32_t(word(uint64_t(record) + 4));
    // The saved copy keeps the record's registration point for hitTest's extent check, even if
    // regX and regY are changed later.
    regX = savedRegX = int32_t(word(uint64_t(record) + 12));
    regY = savedRegY = int32_t(word(uint64_t(record) + 16));
    // The extent is the record's bounds made relative to the registration point, computed in 64
    // bits and saturated. A bounds left of 10 with regX 40 gives -30.
    extent.left = saturate(int64_t(int32_t(word(uint64_t(record) + 20))) - regX);
    extent.top = saturate(int64_t(int32_t(word(uint64_t(record) + 24))) - regY);
    extent.right = saturate(int64_t(int32_t(word(uint64_t(record) + 28))) - regX);
    extent.bottom = saturate(int64_t(int32_t(word(uint64_t(record) + 32))) - regY);
    m_defaultPalette = word(uint64_t(record) + 36);
    m_linkCount = word(uint64_t(record) + 40);
    m_linkIds = record + 4 * recordFixedWords;
    // Skips the link ids and the extra word after them to reach the first frame's trigger list.
    uint32_t at = m_linkIds + 4 * m_linkCount + 4;
    m_triggers.assign(size_t(frameCount), {});
    for (int32_t f = 0; f < frameCount; ++f) {
        const uint32_t n = word(at);
        for (uint32_t t = 0; t < n; ++t)
            m_triggers[size_t(f)].push_back(word(uint64_t(at) + 4 + 4 * uint64_t(t)));
        at += 4 + 4 * n;
    }
    // Render states follow the layers by id: each new layer takes the state of the first layer
    // of the previous animation with the same non-zero id.
    std::vector<uint32_t> previousIds;
    for (int i = 0; i < int(m_renderStates.size()); ++i)
        previousIds.push_back(layerId(i));
    m_layerIds = at;
    m_layerPalettes = at + 4 * uint32_t(layerCount);
    m_frames = m_layerPalettes + 4 * uint32_t(layerCount);
    m_record = record;
    std::vector<SpriteRenderState> states(static_cast<size_t>(layerCount));
    for (int i = 0; i < layerCount; ++i) {
        const uint32_t id = layerId(i);
        // std::find takes the first previous layer with the id, so duplicate ids all inherit that
        // one state. Id 0 always starts from a default state.
        auto match = std::find(previousIds.begin(), previousIds.end(), id);
        if (id != 0 && match != previousIds.end())
            states[size_t(i)] = m_renderStates[size_t(match - previousIds.begin())];
    }
    m_renderStates = std::move(states);
    // Layers start visible except those whose id is in m_hiddenIds. Hiding by id therefore carries
    // across animations, while hideLayerAt does not.
    m_visible.assign(size_t(layerCount), 1);
    for (int i = 0; i < layerCount; ++i)
        if (m_hiddenIds.count(layerId(i)))
            m_visible[size_t(i)] = 0;
    m_currentFrame = 0;
    // Frame 0's record is the first frame record, at m_frames.
    m_frame = m_frames;
}

uint32_t CCanAnimation::currentAnimation()
{
    return m_currentAnimation;
}

bool CCanAnimation::hasAnimation(uint32_t id)
{
    for (int32_t i = 0; m_lump && i < animationCount; ++i) {
        const uint64_t entry = m_animationTable + 8 * uint64_t(i);
        // Only a non-zero record offset is required here; the record itself is not checked with
        // recordIsUsable.
        if (word(entry) == id && word(entry + 4) != 0)
            return true;
    }
    return false;
}

uint32_t* CCanAnimation::animationIds()
{
    std::vector<uint32_t> ids;
    for (int32_t i = 0; m_lump && i < animationCount; ++i)
        ids.push_back(word(m_animationTable + 8 * uint64_t(i)));
    // Returns animationCount ids in table order, owned by the caller.
    return copyToHeap(ids);
}

int CCanAnimation::frameIndexOf(int index) const
{
    // Clamps the index into the current animation's frames. With 5 frames, index 9 becomes 4 and
    // -1 becomes 0.
    return std::clamp(index, 0, frameCount - 1);
}

uint32_t CCanAnimation::frameRecord(int index) const
{
    // Frame records are 4 * (3L + 2K) bytes each. With L = 3 and K = 1, frame 2 starts 88 bytes
    // after m_frames.
    return m_frames + uint32_t(frameIndexOf(index)) * 4 * (3 * uint32_t(layerCount) + 2 * m_linkCount);
}

void CCanAnimation::setFrame(int index)
{
    // Without a selected record, frameCount may be 0 and frameIndexOf would clamp into an empty
    // range, so nothing is done.
    if (m_record == 0)
        return;
    m_currentFrame = frameIndexOf(index);
    m_frame = frameRecord(index);
}

bool CCanAnimation::hasTrigger(int frameIndex, uint32_t triggerId)
{
    // Triggers belong to the selected animation and are indexed by the raw frame index.
    // Out-of-range indices have none, rather than being clamped like setFrame.
    if (frameIndex < 0 || frameIndex >= int(m_triggers.size()))
        return false;
    const std::vector<uint32_t>& ids = m_triggers[size_t(frameIndex)];
    return std::find(ids.begin(), ids.end(), triggerId) != ids.end();
}

bool CCanAnimation::hasTriggers(int frameIndex)
{
    return triggerCount(frameIndex) != 0;
}

uint32_t* CCanAnimation::triggerIds(int frameIndex)
{
    if (triggerCount(frameIndex) == 0)
        return nullptr;
    // The caller owns the copy, which holds triggerCount(frameIndex) ids.
    return copyToHeap(m_triggers[size_t(frameIndex)]);
}

int CCanAnimation::triggerCount(int frameIndex)
{
    if (frameIndex < 0 || frameIndex >= int(m_triggers.size()))
        return 0;
    return int(m_triggers[size_t(frameIndex)].size());
}

uint32_t CCanAnimation::layerId(int layer) const
{
    // Layer ids lie in the selected record, so a record must be selected.
    return word(m_layerIds + 4 * uint64_t(layer));
}

int CCanAnimation::firstLayerWithId(uint32_t id) const
{
    // Returns the first layer with the id, or -1 when none has it or no record is selected.
    for (int i = 0; m_record && i < layerCount; ++i)
        if (layerId(i) == id)
            return i;
    return -1;
}

void CCanAnimation::showLayerAt(int index)
{
    // Changes this layer only. m_hiddenIds is left alone, so the next setAnimation reapplies
    // hiding by id.
    if (index >= 0 && index < int(m_visible.size()))
        m_visible[size_t(index)] = 1;
}

void CCanAnimation::hideLayerAt(int index)
{
    if (index >= 0 && index < int(m_visible.size()))
        m_visible[size_t(index)] = 0;
}

void CCanAnimation::showLayer(uint32_t id)
{
    for (int i = 0; m_record && i < layerCount; ++i)
        if (layerId(i) == id)
            m_visible[size_t(i)] = 1;
    // m_hiddenIds is updated even when no current layer has the id, so the choice still applies to
    // animations selected later.
    m_hiddenIds.erase(id);
}

void CCanAnimation::hideLayer(uint32_t id)
{
    for (int i = 0; m_record && i < layerCount; ++i)
        if (layerId(i) == id)
            m_visible[size_t(i)] = 0;
    m_hiddenIds.insert(id);
}

bool CCanAnimation::hasLayer(uint32_t id)
{
    return firstLayerWithId(id) >= 0;
}

bool CCanAnimation::isLayerHiddenAt(int index)
{
    return index >= 0 && index < int(m_visible.size()) && m_visible[size_t(index)] == 0;
}

bool CCanAnimation::isLayerHidden(uint32_t id)
{
    const int layer = firstLayerWithId(id);
    // Only the first layer with the id is consulted, even when other layers share it.
    return layer >= 0 && m_visible[size_t(layer)] == 0;
}

uint32_t* CCanAnimation::layerIds()
{
    std::vector<uint32_t> ids;
    for (int i = 0; m_record && i < layerCount; ++i)
        ids.push_back(layerId(i));
    // Returns layerCount ids owned by the caller, or a zero-length allocation when no record is
    // selected.
    return copyToHeap(ids);
}

int CCanAnimation::linkPointCount()
{
    return m_record ? int(m_linkCount) : 0;
}

uint32_t CCanAnimation::linkPointId(int i)
{
    if (!m_record || i < 0 || uint32_t(i) >= m_linkCount)
        return 0;
    return word(m_linkIds + 4 * uint64_t(i));
}

// x and y must be valid pointers. They are zeroed first, so an unknown link point reads as (0, 0).
void CCanAnimation::linkPointAt(int i, int frameIndex, int* x, int* y)
{
    *x = *y = 0;
    if (!m_record || i < 0 || uint32_t(i) >= m_linkCount)
        return;
    // Link points follow the L cel indices and L position pairs in the frame record. The frame
    // index is clamped by frameRecord. With L = 3, link 1 starts 4 * (9 + 2) = 44 bytes into the
    // frame.
    const uint64_t at = frameRecord(frameIndex) + 4 * (3 * uint64_t(layerCount) + 2 * uint64_t(i));
    *x = int32_t(word(at));
    *y = int32_t(word(at + 4));
}

void CCanAnimation::setTarget(PixelBuffer* target, const RECT* clip)
{
    // The clip is taken even when the target stays the same.
    if (clip)
        m_clip = *clip;
    if (target == m_target)
        return;
    // Palettes are reconverted only for a non-null target that follows no target or has a new
    // format. Clearing the target keeps the old format and converted palettes, and the next target
    // then converts all of them anyway.
    const bool convert = target && (!m_target || target->format != m_targetFormat);
    m_target = target;
    if (target)
        m_targetFormat = target->format;
    if (convert)
        convertPalettes();
}

void CCanAnimation::convertPalettes()
{
    // Converts all 256 entries of every palette.
    for (uint32_t p = 0; p < m_paletteCount; ++p)
        for (int entry = 0; entry < 256; ++entry)
            convertEntry(p, entry);
}

// Palette 0 converts from the shared copy, the others from the lump.
void CCanAnimation::convertEntry(uint32_t paletteIndex, int entry)
{
    // Does nothing without a target or before the converted palettes are sized, as happens during
    // load.
    if (!m_target || paletteIndex >= m_convertedPalettes.size())
        return;
    // Palette 0 reads the shared copy, so setPalette and setPaletteEntry edits reach drawing;
    // other palettes read the lump through their table offset.
    const uint32_t colour = paletteIndex == 0
        ? m_sharedPalette[size_t(entry)]
        : word(uint64_t(word(m_paletteTable + 4 * uint64_t(paletteIndex))) + 4 * uint64_t(entry));
    m_convertedPalettes[paletteIndex][size_t(entry)] = convertColour(colour, m_targetFormat);
}

PixelBuffer* CCanAnimation::target()
{
    return m_target;
}

void CCanAnimation::clipRect(RECT* out)
{
    *out = m_clip;
}

uint32_t CCanAnimation::layerPaletteIndex(int layer) const
{
    const uint32_t index = word(m_layerPalettes + 4 * uint64_t(layer));
    // recordIsUsable has checked that the resulting index is below the palette count.
    return index == CanDefaultPalette ? m_defaultPalette : index;
}

bool CCanAnimation::celUsable(uint32_t celIndex)
{
    if (celIndex >= m_celCount)
        return false;
    uint8_t& state = m_celState[celIndex];
    if (state == celUnchecked) {
        // The cel is validated against the lump size on first use only, and the verdict is cached
        // in m_celState.
        const bool valid = canCelIsValid(data(), m_lump->size, word(m_celTable + 4 * uint64_t(celIndex)));
        state = valid ? celChecked : celDamaged;
    }
    return state == celChecked;
}

// The cel of a layer in the selected frame; false when the frame names no usable cel.
bool CCanAnimation::layerCel(int layer, LayerCel* out)
{
    if (!m_record || layer < 0 || layer >= layerCount)
        return false;
    // The frame's first L words are cel indices, one per layer. An index that is out of range or
    // names a damaged cel leaves the layer without a cel.
    const uint32_t celIndex = word(m_frame + 4 * uint64_t(layer));
    if (!celUsable(celIndex))
        return false;
    out->celOffset = word(m_celTable + 4 * uint64_t(celIndex));
    // The layer's position pair follows the L cel indices, 8 bytes per layer.
    const uint64_t position = m_frame + 4 * uint64_t(layerCount) + 8 * uint64_t(layer);
    out->left = int32_t(word(position));
    out->top = int32_t(word(position + 4));
    // The cel header starts with its width and then its height, which give the right and bottom
    // edges.
    out->right = out->left + word(out->celOffset);
    out->bottom = out->top + word(out->celOffset + 4);
    return true;
}

void CCanAnimation::unite(RECT* out, const LayerCel& cel)
{
    // An empty cel leaves out unchanged.
    if (cel.left == cel.right || cel.top == cel.bottom)
        return;
    RECT r { saturate(cel.left), saturate(cel.top), saturate(cel.right), saturate(cel.bottom) };
    // An empty or inverted out is replaced by the cel's rectangle instead of being united with it.
    if (out->left >= out->right || out->top >= out->bottom) {
        *out = r;
        return;
    }
    out->left = std::min(out->left, r.left);
    out->top = std::min(out->top, r.top);
    out->right = std::max(out->right, r.right);
    out->bottom = std::max(out->bottom, r.bottom);
}

void CCanAnimation::draw(int x, int y, RECT* out)
{
    RECT result;
    for (int i = 0; m_record && i < layerCount; ++i) {
        LayerCel cel;
        if (!m_visible[size_t(i)] || !layerCel(i, &cel))
            continue;
        // Mirroring works around the registration point: a new left is 2 * regX - right. With regX
        // 10, a cel spanning 12 to 20 moves to 0 to 8.
        const uint32_t flags = m_renderStates[size_t(i)].flags;
        if (flags & RenderFlipX) {
            const int64_t left = 2 * int64_t(regX) - cel.right;
            cel.right = 2 * int64_t(regX) - cel.left;
            cel.left = left;
        }
        if (flags & RenderFlipY) {
            const int64_t top = 2 * int64_t(regY) - cel.bottom;
            cel.bottom = 2 * int64_t(regY) - cel.top;
            cel.top = top;
        }
        // The translation then puts the registration point at (x, y).
        const int64_t dx = int64_t(x) - regX;
        const int64_t dy = int64_t(y) - regY;
        cel.left += dx;
        cel.right += dx;
        cel.top += dy;
        cel.bottom += dy;
        // The rectangle is united before drawing, so out covers every visible layer with a cel
        // even when drawLayer draws nothing.
        unite(&result, cel);
        // Layers are drawn in index order.
        drawLayer(i, cel, cel.left, cel.top);
    }
    if (out)
        *out = result;
}

void CCanAnimation::drawLayer(int layer, const LayerCel& cel, int64_t left, int64_t top)
{
    if (!m_target || !m_target->pixels)
        return;
    // Decoders take int positions; a cel this far out lies outside every target anyway.
    if (left < INT32_MIN / 2 || left > INT32_MAX / 2 || top < INT32_MIN / 2 || top > INT32_MAX / 2)
        return;
    // The stored clip is cut to the target's bounds.
    RECT clip {
        std::max(m_clip.left, 0),
        std::max(m_clip.top, 0),
        std::min(m_clip.right, m_target->width),
        std::min(m_clip.bottom, m_target->height),
    };
    // The flags word picks the decoder: 0 to 3 plain, 64 to 67 blended, the two low bits the
    // mirroring; any other bit matches no decoder.
    const SpriteRenderState& state = m_renderStates[size_t(layer)];
    const uint32_t mirrorBits = state.flags & (RenderFlipX | RenderFlipY);
    const uint32_t kindBits = state.flags & ~mirrorBits;
    if (kindBits != 0 && kindBits != RenderBlend)
        return;
    // The tag in cel header word 8 picks the cel kind: XRL6 when it matches, XRL8 for anything
    // else.
    const CelKind kind = word(cel.celOffset + 8) == CanTagXrl6 ? CelKind::Xrl6 : CelKind::Xrl8;
    const CelDecoder decode
        = findCelDecoder(kind, m_target->format, kindBits == RenderBlend ? BlitKind::Blended : BlitKind::Transparent,
            blitMirror(mirrorBits & RenderFlipX, mirrorBits & RenderFlipY));
    if (!decode)
        return;
    CelBlitInfo info;
    info.target = m_target;
    info.clip = clip;
    info.x = int(left);
    info.y = int(top);
    // Row data follows the cel header.
    info.rowTable = data() + cel.celOffset + CanCelHeaderSize;
    info.width = word(cel.celOffset);
    info.height = word(cel.celOffset + 4);
    info.key = m_key;
    // Each layer draws with the converted copy of its own palette, not the lump's colours.
    info.palette = m_convertedPalettes[layerPaletteIndex(layer)].data();
    info.alpha = state.blendAlpha;
    info.mode = state.blendMode;
    decode(info);
}

void CCanAnimation::uniteLayers(RECT* out, bool visibleOnly)
{
    for (int i = 0; m_record && i < layerCount; ++i) {
        LayerCel cel;
        // With visibleOnly false, hidden layers count too. Rectangles are in the animation's own
        // coordinates, with no mirroring or translation.
        if ((!visibleOnly || m_visible[size_t(i)]) && layerCel(i, &cel))
            unite(out, cel);
    }
}

// Covers all layers of the given animation and frame, hidden ones included. The guard restores the
// selection when it goes out of scope at the return.
void CCanAnimation::frameBounds(RECT* out, uint32_t animationId, int frameIndex)
{
    *out = RECT {};
    if (!m_lump)
        return;
    SelectionGuard guard(*this, animationId, frameIndex);
    uniteLayers(out, false);
}

void CCanAnimation::currentFrameBounds(RECT* out, int frameIndex)
{
    *out = RECT {};
    if (!m_lump)
        return;
    // Uses the current animation, so the guard only changes the frame, and only visible layers
    // count.
    SelectionGuard guard(*this, m_currentAnimation, frameIndex);
    uniteLayers(out, true);
}

void CCanAnimation::layerBoundsAt(RECT* out, int layerIndex, uint32_t animationId, int frameIndex)
{
    *out = RECT {};
    if (!m_lump)
        return;
    SelectionGuard guard(*this, animationId, frameIndex);
    LayerCel cel;
    // Looks the layer up by index in the temporarily selected frame.
    if (layerCel(layerIndex, &cel))
        unite(out, cel);
}

void CCanAnimation::layerBounds(RECT* out, uint32_t layerId, uint32_t animationId, int frameIndex)
{
    *out = RECT {};
    if (!m_lump)
        return;
    SelectionGuard guard(*this, animationId, frameIndex);
    // Unites every layer carrying the id, not only the first one.
    for (int i = 0; m_record && i < layerCount; ++i) {
        LayerCel cel;
        if (this->layerId(i) == layerId && layerCel(i, &cel))
            unite(out, cel);
    }
}

bool CCanAnimation::is8Bit()
{
    // Always true: CAN cels are drawn through palettes.
    return true;
}

void CCanAnimation::setPaletteEntry(int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags)
{
    if (m_sharedPalette.empty())
        return;
    // The index is masked, so 257 writes entry 1. The flags go into the top byte. Only the shared
    // copy (palette 0) and its converted copy change; the lump is untouched.
    m_sharedPalette[size_t(index & 255)] = (uint32_t(flags) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    convertEntry(0, index & 255);
}

void CCanAnimation::setPalette(const uint32_t* entries)
{
    if (m_sharedPalette.empty())
        return;
    // entries must hold 256 words.
    std::copy(entries, entries + 256, m_sharedPalette.begin());
    for (int entry = 0; entry < 256; ++entry)
        convertEntry(0, entry);
}

void CCanAnimation::resetPalette()
{
    if (!m_lump)
        return;
    // Reloads palette 0 from the lump, discarding setPalette and setPaletteEntry edits, and
    // reconverts each entry when a target is set.
    const uint64_t palette0 = word(m_paletteTable);
    m_sharedPalette.resize(256);
    for (int entry = 0; entry < 256; ++entry) {
        m_sharedPalette[size_t(entry)] = word(palette0 + 4 * uint64_t(entry));
        convertEntry(0, entry);
    }
}

uint32_t CCanAnimation::getPaletteEntry(int index)
{
    // Returns 0 when no lump has been loaded, since the shared copy is then empty.
    return m_sharedPalette.empty() ? 0 : m_sharedPalette[size_t(index & 255)];
}

uint32_t* CCanAnimation::palette()
{
    // Points into the shared copy, not into the lump.
    return m_sharedPalette.empty() ? nullptr : m_sharedPalette.data();
}

uint32_t CCanAnimation::GetLayerPaletteEntry(uint32_t layerId, int index)
{
    // Only the low 8 bits of the id are matched. The colour comes from the lump's palette, so for
    // palette 0 it ignores edits made to the shared copy.
    const int layer = firstLayerWithId(layerId & 255);
    if (layer < 0) {
        getLogger()->warning("GetLayerPaletteEntry: Layer id %d not found", int(layerId & 255));
        return 0;
    }
    const uint64_t palette = word(m_paletteTable + 4 * uint64_t(layerPaletteIndex(layer)));
    return word(palette + 4 * uint64_t(index & 255));
}

// Writes into the lump itself, so every animation showing the lump sees the change.
void CCanAnimation::SetLayerPaletteEntry(uint32_t layerId, int index, uint8_t r, uint8_t g, uint8_t b, uint8_t flags)
{
    const int layer = firstLayerWithId(layerId & 255);
    if (layer < 0) {
        getLogger()->warning("SetLayerPaletteEntry: Layer id %d not found", int(layerId & 255));
        return;
    }
    const uint32_t palette = word(m_paletteTable + 4 * uint64_t(layerPaletteIndex(layer)));
    const uint32_t colour = (uint32_t(flags) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    // The colour is stored at the palette's offset in the lump plus 4 bytes per entry, with the
    // index masked to 0 to 255.
    std::memcpy(m_lump->data + palette + 4 * uint64_t(index & 255), &colour, 4);
    // Every animation attached to this lump, this one included, is told which palette offset and
    // entry changed.
    for (CCanAnimation* attached : animationsByLump().at(m_lump))
        attached->lumpPaletteEntryChanged(palette, index & 255);
}

void CCanAnimation::lumpPaletteEntryChanged(uint32_t paletteOffset, int entry)
{
    // Several palette indices may share one offset, so each matching index is updated. For palette
    // 0 the shared copy is refreshed from the lump, overwriting any earlier setPaletteEntry for
    // that entry.
    for (uint32_t p = 0; p < m_paletteCount; ++p) {
        if (word(m_paletteTable + 4 * uint64_t(p)) != paletteOffset)
            continue;
        if (p == 0)
            m_sharedPalette[size_t(entry)] = word(uint64_t(paletteOffset) + 4 * uint64_t(entry));
        convertEntry(p, entry);
    }
    if (owner)
        owner->redraw();
}

namespace {

// Walks one checked row to the operation that holds column; returns its opcode and, for runs and
// literals, the value at the column.
template <int ValueSize>
int walkRow(const uint8_t* stream, int64_t column, uint32_t* value)
{
    // p is the first column of the current operation. Operation 0 skips n columns with no values,
    // 1 is a run of n columns with one value, and any other opcode carries n literal values.
    int64_t p = 0;
    for (;;) {
        const uint32_t op = canCelValue<ValueSize>(stream);
        const int64_t n = canCelValue<ValueSize>(stream + ValueSize);
        const uint8_t* values = stream + 2 * ValueSize;
        // The walk ends only when column is reached, so the row must be checked and the column
        // must lie inside the cel. With one-byte values, the row 0,3,2,2,a,b and column 4 skip
        // columns 0 to 2 and return opcode 2 with value b.
        if (column < p + n) {
            if (op == 1)
                *value = canCelValue<ValueSize>(values);
            else if (op != 0)
                *value = canCelValue<ValueSize>(values + (column - p) * ValueSize);
            return int(op);
        }
        stream = values + (op == 0 ? 0 : op == 1 ? 1 : n) * ValueSize;
        p += n;
    }
}

}

// The operation under (x, y), relative to the registration point, in the first layer with the
// id: its opcode, and for runs and literals the value at the point with the key of the cel's kind.
// hitOutside when no layer has the id, the point lies outside the extent or outside that layer's
// cel. Visibility and mirroring play no part. XRL6 cels are walked as XRL6. The point is taken to
// the animation's coordinates with the registration point as it is now (a sprite may have set it,
// or zeroed it while it hangs on a parent); the extent lies about the animation's own.
int CCanAnimation::hitTest(uint32_t layerId, int x, int y, uint32_t* value, uint32_t* key)
{
    // regX and regY are added to take the point into the animation's coordinates.
    const int layer = firstLayerWithId(layerId);
    const int64_t ax = int64_t(x) + regX;
    const int64_t ay = int64_t(y) + regY;
    LayerCel cel;
    // The extent is checked around the saved registration point.
    if (layer < 0 || ax < int64_t(extent.left) + savedRegX || ax >= int64_t(extent.right) + savedRegX
        || ay < int64_t(extent.top) + savedRegY || ay >= int64_t(extent.bottom) + savedRegY || !layerCel(layer, &cel))
        return hitOutside;
    if (ax < cel.left || ax >= cel.right || ay < cel.top || ay >= cel.bottom)
        return hitOutside;
    const uint64_t rowTable = cel.celOffset + CanCelHeaderSize;
    // The row table gives each row's offset from the table start, indexed by the row within the
    // cel.
    const uint8_t* stream = data() + rowTable + word(rowTable + 4 * uint64_t(ay - cel.top));
    if (word(cel.celOffset + 8) == CanTagXrl6) {
        *key = m_key & 0xFFFF;
        return walkRow<2>(stream, ax - cel.left, value);
    }
    *key = m_key & 0xFF;
    return walkRow<1>(stream, ax - cel.left, value);
}

bool CCanAnimation::isTransparentAt(uint32_t layerId, int x, int y)
{
    uint32_t value = 0, key = 0;
    // Opcodes 1 and 2 count as opaque, and 4 is transparent only when its value equals the key.
    // Everything else counts as transparent, including a skip and a point outside.
    switch (hitTest(layerId, x, y, &value, &key)) {
    case 1:
    case 2:
        return false;
    case 4:
        return value == key;
    default:
        return true;
    }
}

uint32_t CCanAnimation::pixelAt(uint32_t layerId, int x, int y)
{
    uint32_t value = 0, key = 0;
    switch (hitTest(layerId, x, y, &value, &key)) {
    case hitOutside:
        return 0;
    // A skipped pixel reads as the animation's key.
    case 0:
        return m_key;
    default:
        return value;
    }
}

void CCanAnimation::setFlipXAt(int index, bool on)
{
    if (m_renderStates.empty())
        return;
    // An index outside the layers falls back to layer 0. With 3 layers, index 7 changes layer 0.
    SpriteRenderState& state = m_renderStates[size_t(index >= 0 && index < layerCount ? index : 0)];
    state.flags = on ? state.flags | RenderFlipX : state.flags & ~RenderFlipX;
}

void CCanAnimation::setFlipYAt(int index, bool on)
{
    if (m_renderStates.empty())
        return;
    SpriteRenderState& state = m_renderStates[size_t(index >= 0 && index < layerCount ? index : 0)];
    state.flags = on ? state.flags | RenderFlipY : state.flags & ~RenderFlipY;
}

void CCanAnimation::setRotationAt(int index, float angle, bool kind)
{
    if (m_renderStates.empty())
        return;
    SpriteRenderState& state = m_renderStates[size_t(index >= 0 && index < layerCount ? index : 0)];
    // Both rotation bits are cleared first, and an angle of 0 leaves them clear. drawLayer draws
    // no layer with either bit set.
    state.flags &= ~(RenderRotation0 | RenderRotation1);
    if (angle == 0.0f) {
        state.angle = 0.0f;
        return;
    }
    state.flags |= kind ? RenderRotation1 : RenderRotation0;
    state.angle = angle;
}

void CCanAnimation::setScaleAt(int index, float scale, bool kind)
{
    if (m_renderStates.empty())
        return;
    SpriteRenderState& state = m_renderStates[size_t(index >= 0 && index < layerCount ? index : 0)];
    // Both scale bits are cleared first, and a scale of 0 leaves them clear. drawLayer draws no
    // layer with either bit set.
    state.flags &= ~(RenderScale0 | RenderScale1);
    if (scale == 0.0f) {
        state.scale = 0.0f;
        return;
    }
    state.flags |= kind ? RenderScale1 : RenderScale0;
    state.scale = scale;
}

// The owner keeps redrawing every frame while any layer blends.
void CCanAnimation::setBlendAt(int index, float alpha, BlendMode mode)
{
    if (m_renderStates.empty())
        return;
    SpriteRenderState& state = m_renderStates[size_t(index >= 0 && index < layerCount ? index : 0)];
    // A non-zero mode turns on blending for the layer and keeps the owner redrawing.
    if (mode != 0) {
        state.flags |= RenderBlend;
        state.blendAlpha = alpha;
        state.blendMode = mode;
        if (owner)
            owner->setAlwaysRedraw(true);
        return;
    }
    state.flags &= ~RenderBlend;
    state.blendAlpha = 0.0f;
    state.blendMode = 0;
    // The check runs after this layer is cleared, so the owner stops always redrawing only when no
    // other layer still blends.
    const bool anyBlended = std::any_of(m_renderStates.begin(), m_renderStates.end(),
        [](const SpriteRenderState& s) { return (s.flags & RenderBlend) && s.blendMode != 0; });
    if (owner)
        owner->setAlwaysRedraw(anyBlended);
}

void CCanAnimation::setLayerFlipX(uint32_t layerId, bool on)
{
    // Applies to every layer carrying the id, not only the first.
    for (int i = 0; m_record && i < layerCount; ++i)
        if (this->layerId(i) == layerId)
            setFlipXAt(i, on);
}

void CCanAnimation::setFlipX(bool on)
{
    // Applies to every layer by index.
    for (int i = 0; i < int(m_renderStates.size()); ++i)
        setFlipXAt(i, on);
}

void CCanAnimation::setLayerFlipY(uint32_t layerId, bool on)
{
    for (int i = 0; m_record && i < layerCount; ++i)
        if (this->layerId(i) == layerId)
            setFlipYAt(i, on);
}

void CCanAnimation::setFlipY(bool on)
{
    for (int i = 0; i < int(m_renderStates.size()); ++i)
        setFlipYAt(i, on);
}

void CCanAnimation::setLayerRotation(uint32_t layerId, float angle, bool kind)
{
    for (int i = 0; m_record && i < layerCount; ++i)
        if (this->layerId(i) == layerId)
            setRotationAt(i, angle, kind);
}

void CCanAnimation::setRotation(float angle, bool kind)
{
    for (int i = 0; i < int(m_renderStates.size()); ++i)
        setRotationAt(i, angle, kind);
}

void CCanAnimation::setLayerScale(uint32_t layerId, float scale, bool kind)
{
    for (int i = 0; m_record && i < layerCount; ++i)
        if (this->layerId(i) == layerId)
            setScaleAt(i, scale, kind);
}

void CCanAnimation::setScale(float scale, bool kind)
{
    for (int i = 0; i < int(m_renderStates.size()); ++i)
        setScaleAt(i, scale, kind);
}

void CCanAnimation::setLayerBlend(uint32_t layerId, float alpha, BlendMode mode)
{
    for (int i = 0; m_record && i < layerCount; ++i)
        if (this->layerId(i) == layerId)
            setBlendAt(i, alpha, mode);
}

void CCanAnimation::setBlend(float alpha, BlendMode mode)
{
    for (int i = 0; i < int(m_renderStates.size()); ++i)
        setBlendAt(i, alpha, mode);
}

SpriteRenderState* CCanAnimation::layerRenderState(uint32_t layerId)
{
    const int layer = firstLayerWithId(layerId);
    // The pointer is into m_renderStates, so it is invalidated when setAnimation replaces the
    // states.
    return layer < 0 ? nullptr : &m_renderStates[size_t(layer)];
}

SpriteRenderState* CCanAnimation::renderState()
{
    // Points at the first of layerCount states, one per layer in index order.
    return m_renderStates.empty() ? nullptr : m_renderStates.data();
}

void CCanAnimation::resetRenderState()
{
    // Returns every layer to a default state: no mirroring, rotation, scale or blending.
    std::fill(m_renderStates.begin(), m_renderStates.end(), SpriteRenderState {});
}
