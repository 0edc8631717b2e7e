// In-memory form of a class file as the assembler builds it and the disassembler reads it: the
// tables of each class record exactly as they are written, plus the deliberate faults of raw
// mode (overridden counts and markers, raw bytes between records, a truncated end).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

inline constexpr uint32_t kAsmClassMarker = 0xABCDABCDu;
inline constexpr uint32_t kAsmTraceMarker = 0x12345678u;
inline constexpr uint32_t kAsmBoundMarker = 0x42494E44u; // the bytes "DNIB"

struct AsmValue {
  uint32_t type = 0;
  uint32_t payload = 0;
};

struct AsmCodeEntry {
  int32_t codeOffset = 0;
  int32_t typesOffset = -1;
};

// One reference record: {type, flags, classI, nameI, fixupR, dataI, spare}.
using AsmRef = std::array<uint32_t, 7>;
// AsmRef[0], the kind of a ref.
enum AsmRefKind : uint32_t { AsmRefString = 1, AsmRefClass = 2, AsmRefMethod = 3, AsmRefMember = 4, AsmRefStatic = 5 };

struct AsmClassRecord {
  std::array<uint32_t, 5> header{};
  std::vector<uint32_t> frameworks;
  std::vector<uint32_t> autoload;
  std::vector<AsmValue> members;
  std::vector<AsmValue> statics;
  std::vector<AsmCodeEntry> codeEntries;
  std::vector<uint8_t> localData;
  std::vector<AsmRef> refs;
  std::vector<uint32_t> stringOffsets;
  std::vector<uint8_t> stringData;
  std::vector<uint8_t> code;
  bool hasTrace = false;
  std::vector<std::string> traceLines; // unscrambled, without line ends
  // Raw mode: a field name ("magic", "marker2".."marker10", "tracemarker", "endmarker",
  // "frameworkcount", "autoloadcount", "membercount", "staticcount", "codecount", "localsize",
  // "refcount", "stringcount", "stringsize", "codesize") mapped to the word written instead.
  std::map<std::string, uint32_t> overrides;
};

// A file is a sequence of class records and raw byte runs, optionally cut short.
struct AsmFileItem {
  std::optional<AsmClassRecord> record;
  std::vector<uint8_t> raw;
};

struct AsmClassFile {
  std::vector<AsmFileItem> items;
  std::optional<uint64_t> truncateAt;
};

// The little-endian 32-bit word at bytes[at..at+3], as the class file stores every word.
inline uint32_t asmWordAt(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return v;
}

// True when name is one of the overridable fields listed above.
bool asmIsOverridableField(const std::string& name);
// The bytes of one class record.
std::vector<uint8_t> asmSerializeRecord(const AsmClassRecord& record);
// The bytes of a whole file.
std::vector<uint8_t> asmSerializeFile(const AsmClassFile& file);
