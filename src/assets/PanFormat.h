// The PAN archive format, shared by the reader, the engine's INI loader and the archive tool. All
// integers are unsigned 32-bit little-endian. An archive starts at a base offset (0, or the bound
// offset inside the executable) and is a chain of segments laid end to end, read until the end of
// the file or a position holding "DNIB".
//
// Segment:
//   +0     "NAPA"
//   +4     segmentSize     bytes from this segment's start to the next one's (not 0)
//   +8     entryCount
//   +12    version         5
//   +16    flags           not interpreted
//   +20    signatureText   512 bytes, NUL-terminated Base64 (PanSignature.cpp)
//   +532   keyText         512 bytes, NUL-terminated Base64
//   +1044  directory       entryCount entries of 32 bytes:
//            +0 id  +4 kind  +8 offset (from the segment's start)  +12 size  +16 MD5 digest (16)
//   ...    lump records at their offsets: name (at most 511 characters) NUL, then size bytes of
//          data, each byte scrambled through the archive's permutation
//
// The signature covers the header (text fields zeroed) and the directory; a lump's data is covered
// only through its digest in the directory, and a lump's name by nothing.
//
#pragma once

#include <cstdint>

inline constexpr uint32_t kPanSegmentMagic = 0x4150414E; // "NAPA"
inline constexpr uint32_t kPanBoundMagic = 0x42494E44;   // "DNIB"
inline constexpr uint32_t kPanVersion = 5;
inline constexpr uint32_t kPanSignatureTextAt = 20;
inline constexpr uint32_t kPanKeyTextAt = 532;
inline constexpr uint32_t kPanHeaderSize = 1044;
inline constexpr uint32_t kPanEntrySize = 32;
inline constexpr uint32_t kPanMaxNameLength = 511;
