// The cue markers of WAV data: the "cue " chunk's points with the numbers of their "labl" texts.
//
//   offset        size  content
//   0             4     "RIFF"
//   4             4     R: the walk's bound (counted from the data's start, so 8 short of the end)
//   8             4     "WAVE"
//   12            4     "fmt " (it must come first)
//   16            4     F: the format chunk's size
//   20 + F              the next chunk; chunks are tag (4), size (4), data. The "cue " chunk is
//                       looked for with no pad byte added after an odd size, and when that walk
//                       finds none, again with RIFF's pad byte after each odd size
//
//   "cue " chunk at U:  +8 u32 N cue points (at most 1000), then N points of 24 bytes from U + 12:
//                       +0 u32 cue id, +20 i32 sample offset (the fields between are not used)
//   "LIST" chunk at P:  +4 u32 size S, +8 "adtl", then records from P + 12 to P + 8 + S: tag (4),
//                       size (4), data, and a pad byte after an odd size. The lists read are those
//                       the walk to U passes and those after the "cue " chunk (chunks there padded),
//                       the later ones first.
//   "labl" record at L: +4 u32 size, +8 u32 cue id, +12 text (zero-terminated inside the record);
//                       its number stops at the first non-digit. "note", "ltxt" and other records
//                       are passed. A record must start at or before R; one that runs past its list
//                       or the data ends that list's walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/Sound.h"

// Reads the markers of the WAVE bytes with times at rate frames per second, sorted by time. False
// when the data give no list (markers untouched); true with the list, which may be empty. A cue
// point without a label (or whose first label names no number) has the label 0. Every read stays
// inside the bytes given; a rate of 0 or less gives times of 0.
bool readWavCueMarkers(const uint8_t* data, size_t size, int32_t rate, std::vector<SoundMarker>& markers);
