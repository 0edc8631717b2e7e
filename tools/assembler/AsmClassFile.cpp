// Writes the assembler's class records in the class-file layout (all words little-endian):
//
//   magic 0xABCDABCD, 5 header words,
//   FrameworkCount, words            marker 0xABCDABCD
//   AutoloadCount, string indexes    marker
//   MemberCount, {type, payload}...  marker
//   StaticCount, {type, payload}...  marker
//   CodeCount, {code offset, types offset}... marker
//   local data size, bytes           marker
//   RefCount, 7-word records...      marker
//   StringCount, offsets...          marker
//   string data size, bytes          marker
//   code size, bytes
//   0xABCDABCD, or 0x12345678 followed by scrambled trace lines ending in CR LF
//   end marker 0xABCDABCD
#include "assembler/AsmClassFile.h"

#include "assembler/AsmTraceScrambler.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 22> kFields = {
    "magic",         "marker2",      "marker3",       "marker4",     "marker5",    "marker6",
    "marker7",       "marker8",      "marker9",       "marker10",    "tracemarker", "endmarker",
    "frameworkcount", "autoloadcount", "membercount", "staticcount", "codecount",  "localsize",
    "refcount",      "stringcount",  "stringsize",    "codesize"};

class RecordWriter {
public:
  RecordWriter(const AsmClassRecord& record, std::vector<uint8_t>& out) : m_record(record), m_out(out) {}

  void word(uint32_t value) {
    for (int i = 0; i < 4; ++i) m_out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  // A word that raw mode may replace.
  void field(const char* name, uint32_t value) {
    auto it = m_record.overrides.find(name);
    word(it != m_record.overrides.end() ? it->second : value);
  }
  void count(const char* name, size_t value) { field(name, static_cast<uint32_t>(value)); }
  void bytes(const std::vector<uint8_t>& data) { m_out.insert(m_out.end(), data.begin(), data.end()); }

private:
  const AsmClassRecord& m_record;
  std::vector<uint8_t>& m_out;
};

} // namespace

bool asmIsOverridableField(const std::string& name) {
  return std::find(kFields.begin(), kFields.end(), name) != kFields.end();
}

std::vector<uint8_t> asmSerializeRecord(const AsmClassRecord& r) {
  std::vector<uint8_t> out;
  RecordWriter w(r, out);
  w.field("magic", kAsmClassMarker);
  for (uint32_t h : r.header) w.word(h);
  w.count("frameworkcount", r.frameworks.size());
  for (uint32_t f : r.frameworks) w.word(f);
  w.field("marker2", kAsmClassMarker);
  w.count("autoloadcount", r.autoload.size());
  for (uint32_t a : r.autoload) w.word(a);
  w.field("marker3", kAsmClassMarker);
  w.count("membercount", r.members.size());
  for (const AsmValue& v : r.members) { w.word(v.type); w.word(v.payload); }
  w.field("marker4", kAsmClassMarker);
  w.count("staticcount", r.statics.size());
  for (const AsmValue& v : r.statics) { w.word(v.type); w.word(v.payload); }
  w.field("marker5", kAsmClassMarker);
  w.count("codecount", r.codeEntries.size());
  for (const AsmCodeEntry& e : r.codeEntries) {
    w.word(static_cast<uint32_t>(e.codeOffset));
    w.word(static_cast<uint32_t>(e.typesOffset));
  }
  w.field("marker6", kAsmClassMarker);
  w.count("localsize", r.localData.size());
  w.bytes(r.localData);
  w.field("marker7", kAsmClassMarker);
  w.count("refcount", r.refs.size());
  for (const AsmRef& ref : r.refs)
    for (uint32_t x : ref) w.word(x);
  w.field("marker8", kAsmClassMarker);
  w.count("stringcount", r.stringOffsets.size());
  for (uint32_t s : r.stringOffsets) w.word(s);
  w.field("marker9", kAsmClassMarker);
  w.count("stringsize", r.stringData.size());
  w.bytes(r.stringData);
  w.field("marker10", kAsmClassMarker);
  w.count("codesize", r.code.size());
  w.bytes(r.code);
  if (r.hasTrace) {
    w.field("tracemarker", kAsmTraceMarker);
    asmAppendScrambledTrace(r.traceLines, out);
  } else {
    w.field("tracemarker", kAsmClassMarker);
  }
  w.field("endmarker", kAsmClassMarker);
  return out;
}

std::vector<uint8_t> asmSerializeFile(const AsmClassFile& file) {
  std::vector<uint8_t> out;
  for (const AsmFileItem& item : file.items) {
    if (item.record) {
      std::vector<uint8_t> bytes = asmSerializeRecord(*item.record);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out.insert(out.end(), item.raw.begin(), item.raw.end());
  }
  if (file.truncateAt && *file.truncateAt < out.size()) out.resize(*file.truncateAt);
  return out;
}
