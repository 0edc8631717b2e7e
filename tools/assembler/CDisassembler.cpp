// The disassembler: a tolerant reader of the class-file layout drawn in AsmClassFile.cpp.
#include "assembler/CDisassembler.h"

#include "assembler/AsmClassFile.h"
#include "assembler/AsmOpcodeTable.h"
#include "assembler/AsmTraceScrambler.h"
#include "assembler/CAssembler.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace {

// Names under which readRecord stores each marker word that differs from kAsmClassMarker, in file
// order; entry i is the marker that follows the i-th table. listRecord prints each stored marker
// back as ".set name value" so the word survives a round trip.
constexpr const char* kMarkerFields[] = {"marker2", "marker3", "marker4", "marker5", "marker6",
                                         "marker7", "marker8", "marker9", "marker10"};

// A bounds-checked cursor over bytes it holds by reference, so the vector must outlive the reader.
// Each read that lacks data returns false without moving the position. The position must never
// pass data.size(), because every check subtracts it from the size.
class Reader {
public:
  Reader(const std::vector<uint8_t>& data, size_t pos) : m_data(data), m_pos(pos) {}
  // Takes the word at the position through asmWordAt and steps past its four bytes.
  bool word(uint32_t& v) {
    if (m_data.size() - m_pos < 4) return false;
    v = asmWordAt(m_data, m_pos);
    m_pos += 4;
    return true;
  }
  // Copies the next n bytes into out, replacing what out held.
  bool bytes(size_t n, std::vector<uint8_t>& out) {
    if (m_data.size() - m_pos < n) return false;
    out.assign(m_data.begin() + m_pos, m_data.begin() + m_pos + n);
    m_pos += n;
    return true;
  }
  // A count of records of recordSize bytes that the remaining data can hold.
  bool count(uint32_t& n, size_t recordSize) { return word(n) && n <= (m_data.size() - m_pos) / recordSize; }
  // One line as the engine's readLine returns it; false at the end of the data.
  bool line(std::string& text) {
    // Ends a line at "\n", "\r" or "\r\n". A last line with no line end is still returned, so
    // "a\r\nb" gives "a", then "b", then false.
    if (m_pos >= m_data.size()) return false;
    text.clear();
    while (m_pos < m_data.size()) {
      uint8_t c = m_data[m_pos++];
      if (c == '\n') return true;
      if (c == '\r') {
        if (m_pos < m_data.size() && m_data[m_pos] == '\n') ++m_pos;
        return true;
      }
      text += static_cast<char>(c);
    }
    return true;
  }
  size_t pos() const { return m_pos; }

private:
  const std::vector<uint8_t>& m_data;
  size_t m_pos;
};

// Reads one record in the writer's form; false when the data does not hold one.
bool readRecord(Reader& in, AsmClassRecord& r) {
  // Reads the header, then each table with its count and the marker after it. The element reads
  // that follow a successful count() ignore their results, because count() has already proved that
  // n records fit. A marker with an unexpected value is not a failure: it goes into overrides.
  uint32_t n = 0, w = 0;
  auto marker = [&](const char* field, uint32_t expected = kAsmClassMarker) {
    if (!in.word(w)) return false;
    if (w != expected) r.overrides[field] = w;
    return true;
  };
  for (uint32_t& h : r.header)
    if (!in.word(h)) return false;
  if (!in.count(n, 4)) return false;
  r.frameworks.resize(n);
  for (uint32_t& f : r.frameworks) in.word(f);
  if (!marker(kMarkerFields[0]) || !in.count(n, 4)) return false;
  r.autoload.resize(n);
  for (uint32_t& a : r.autoload) in.word(a);
  if (!marker(kMarkerFields[1]) || !in.count(n, 8)) return false;
  r.members.resize(n);
  for (AsmValue& v : r.members) { in.word(v.type); in.word(v.payload); }
  if (!marker(kMarkerFields[2]) || !in.count(n, 8)) return false;
  r.statics.resize(n);
  for (AsmValue& v : r.statics) { in.word(v.type); in.word(v.payload); }
  if (!marker(kMarkerFields[3]) || !in.count(n, 8)) return false;
  r.codeEntries.resize(n);
  for (AsmCodeEntry& e : r.codeEntries) {
    uint32_t a = 0, b = 0;
    in.word(a);
    in.word(b);
    e = {static_cast<int32_t>(a), static_cast<int32_t>(b)};
  }
  if (!marker(kMarkerFields[4]) || !in.word(n) || !in.bytes(n, r.localData)) return false;
  if (!marker(kMarkerFields[5]) || !in.count(n, 28)) return false;
  r.refs.resize(n);
  for (AsmRef& ref : r.refs)
    for (uint32_t& x : ref) in.word(x);
  if (!marker(kMarkerFields[6]) || !in.count(n, 4)) return false;
  r.stringOffsets.resize(n);
  for (uint32_t& s : r.stringOffsets) in.word(s);
  if (!marker(kMarkerFields[7]) || !in.word(n) || !in.bytes(n, r.stringData)) return false;
  if (!marker(kMarkerFields[8]) || !in.word(n) || !in.bytes(n, r.code)) return false;
  if (!in.word(w)) return false;
  // Trace lines are unscrambled with their 0-based index. Reading stops after the first line that
  // is empty or does not begin with '#', '$' or '@'; that line is kept as the last one. The end
  // marker must follow it.
  if (w == kAsmTraceMarker) {
    r.hasTrace = true;
    std::string line;
    for (int number = 0; in.line(line); ++number) {
      std::string text = asmUnscrambleTraceLine(line, number);
      r.traceLines.push_back(text);
      if (text.empty() || (text[0] != '#' && text[0] != '$' && text[0] != '@')) break;
    }
  } else if (w != kAsmClassMarker) {
    r.overrides["tracemarker"] = w;
  }
  return marker("endmarker");
}

// Wraps s in double quotes and backslash-escapes '"' and '\\'. Bytes outside 32..126 become \xHH,
// so a newline is written as \x0A.
std::string quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// Prints the float with %.9g and keeps that text only if parsing it back gives the same bits. NaN,
// infinities and any value that does not round-trip fall back to the hex bit pattern.
std::string floatText(uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, 4);
  if (std::isfinite(f)) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    float back = std::strtof(buf, nullptr);
    uint32_t backBits = 0;
    std::memcpy(&backBits, &back, 4);
    if (backBits == bits) return buf;
  }
  return hex(bits);
}

// Lengths of the instructions of code; 0 where a byte is listed raw.
std::vector<size_t> instructionStarts(const std::vector<uint8_t>& code) {
  // Returns offsets, not lengths. An offset counts as a start only when its byte is a known opcode
  // and the whole operand fits in the code. Otherwise the scan moves on by one byte, so the bytes
  // after a rejected byte are tried again as opcodes.
  std::vector<size_t> starts;
  for (size_t at = 0; at < code.size();) {
    const AsmOpcode* op = asmOpcodeByByte(code[at]);
    size_t width = op ? 1 + asmOperandWidth(op->operand) : 1;
    if (op && code.size() - at >= width) starts.push_back(at);
    at += (op && code.size() - at >= width) ? width : 1;
  }
  return starts;
}

// A record being listed, and whether its string table is plain (see stringsArePlain).
struct Listed {
  const AsmClassRecord& r;
  bool plainStrings;
};

// The text of string n of a plain string table, or null.
const char* stringText(const Listed& listed, uint32_t n) {
  // n is 1-based. Text is only returned for a plain table, where stringsArePlain has shown that
  // every offset points at NUL-terminated text inside stringData.
  const AsmClassRecord& r = listed.r;
  if (n < 1 || n > r.stringOffsets.size() || !listed.plainStrings) return nullptr;
  return reinterpret_cast<const char*>(r.stringData.data()) + r.stringOffsets[n - 1];
}

// "  ; Method helper(I)V" for ref index (1-based); "" when there is no such ref.
std::string refComment(const Listed& listed, size_t index) {
  // ref[0] selects the kind name, and any value above 5 is shown as "?". ref[3] is looked up as
  // the string index of the name.
  static const char* const kKinds[] = {"?", "String", "Class", "Method", "Member", "StaticVar"};
  if (index < 1 || index > listed.r.refs.size()) return "";
  const AsmRef& ref = listed.r.refs[index - 1];
  const char* name = stringText(listed, ref[3]);
  return std::string("  ; ") + kKinds[ref[0] <= 5 ? ref[0] : 0] + (name ? " " + quote(name) : "");
}

// The comment for an operand naming a ref (by its low 16 bits) or a string; "" when it names
// nothing.
std::string operandComment(const Listed& listed, AsmOperand kind, uint32_t value) {
  if (kind == AsmOperand::StringIndex) {
    const char* text = stringText(listed, value);
    return text ? "  ; " + quote(text) : "";
  }
  // For Start operands the method word is passed in, and only its low 16 bits select the ref.
  bool refOperand = kind == AsmOperand::MethodRef || kind == AsmOperand::ClassRef || kind == AsmOperand::MemberRef ||
                    kind == AsmOperand::StaticRef || kind == AsmOperand::Start;
  return refOperand ? refComment(listed, value & 0xFFFF) : "";
}

// Works in two passes. The first collects jump and goto targets: the opcode offset plus the signed
// operand, so a jump at 10 with offset -6 targets 4. Only targets that fall on an instruction
// start or on the end of the code get a label. The second pass prints each instruction and names
// labelled targets; any other target stays a number.
void listCode(const Listed& listed, std::string& out) {
  const std::vector<uint8_t>& code = listed.r.code;
  std::vector<size_t> starts = instructionStarts(code);
  std::set<size_t> boundaries(starts.begin(), starts.end());
  // Counting the end of the code as a boundary lets a jump past the last instruction get the label
  // printed after the loop.
  boundaries.insert(code.size());
  std::set<size_t> labels;
  for (size_t at : starts) {
    const AsmOpcode* op = asmOpcodeByByte(code[at]);
    // op is never null here, because instructionStarts only keeps known opcodes.
    if (op->operand == AsmOperand::Jump || op->operand == AsmOperand::Goto) {
      int64_t target = static_cast<int64_t>(at) + static_cast<int32_t>(asmWordAt(code, at + 1));
      if (target >= 0 && boundaries.count(static_cast<size_t>(target))) labels.insert(static_cast<size_t>(target));
    }
  }
  size_t next = 0;
  for (size_t at = 0; at < code.size();) {
    if (labels.count(at)) out += "L" + std::to_string(at) + ":\n";
    // Any byte that is not an instruction start is printed as .byte, so the listing reassembles to
    // the same bytes.
    if (next >= starts.size() || starts[next] != at) {
      out += "  .byte " + std::to_string(code[at]) + "\n";
      ++at;
      continue;
    }
    ++next;
    const AsmOpcode* op = asmOpcodeByByte(code[at]);
    std::string line = "  " + std::string(op->mnemonic);
    size_t operand = at + 1;
    switch (op->operand) {
    case AsmOperand::None: break;
    case AsmOperand::U8: line += " " + std::to_string(code[operand]); break;
    case AsmOperand::F32: line += " " + floatText(asmWordAt(code, operand)); break;
    case AsmOperand::TypeWord: line += " " + asmTypeWordText(asmWordAt(code, operand)); break;
    case AsmOperand::Start:
      // A Start operand is one mode byte followed by a signed 32-bit word.
      line += " " + std::to_string(code[operand]) + " " +
              std::to_string(static_cast<int32_t>(asmWordAt(code, operand + 1)));
      break;
    case AsmOperand::Jump:
    case AsmOperand::Goto: {
      int32_t offset = static_cast<int32_t>(asmWordAt(code, operand));
      int64_t target = static_cast<int64_t>(at) + offset;
      if (target >= 0 && labels.count(static_cast<size_t>(target))) line += " L" + std::to_string(target);
      else line += " " + std::to_string(offset);
      break;
    }
    default: line += " " + std::to_string(static_cast<int32_t>(asmWordAt(code, operand))); break;
    }
    if (op->operand == AsmOperand::Start) line += operandComment(listed, op->operand, asmWordAt(code, operand + 1));
    else if (op->operand != AsmOperand::None && op->operand != AsmOperand::U8)
      line += operandComment(listed, op->operand, asmWordAt(code, operand));
    out += line + "\n";
    // Steps by the same width instructionStarts used, so at lands on the next start or on a raw
    // byte.
    at += 1 + asmOperandWidth(op->operand);
  }
  if (labels.count(code.size())) out += "L" + std::to_string(code.size()) + ":\n";
}

// True when the string table is the plain concatenation that ".string" lines rebuild.
bool stringsArePlain(const AsmClassRecord& r) {
  // The table is plain when each offset equals the end of the previous string plus one, and the
  // data ends at the last string's NUL. For example, offsets {0,4} with the 7 bytes "abc\0de\0"
  // give expected 4 and then 7, which equals the size. No offsets with empty data also counts as
  // plain.
  size_t expected = 0;
  for (uint32_t offset : r.stringOffsets) {
    if (offset != expected || offset >= r.stringData.size()) return false;
    const void* zero = std::memchr(r.stringData.data() + offset, 0, r.stringData.size() - offset);
    if (!zero) return false;
    expected = static_cast<const uint8_t*>(zero) - r.stringData.data() + 1;
  }
  return expected == r.stringData.size();
}

// Prints the directives in the record's layout order. The header is left out when all five words
// are zero.
void listRecord(const AsmClassRecord& r, std::string& out) {
  const Listed listed{r, stringsArePlain(r)};
  out += ".record\n";
  if (r.header != std::array<uint32_t, 5>{}) {
    out += ".header";
    for (uint32_t h : r.header) out += " " + hex(h);
    out += "\n";
  }
  for (const auto& [field, value] : r.overrides) out += ".set " + field + " " + hex(value) + "\n";
  for (uint32_t f : r.frameworks) out += ".framework_index " + std::to_string(f) + "\n";
  for (uint32_t a : r.autoload) out += ".autoload_index " + std::to_string(a) + "\n";
  auto value = [](const AsmValue& v) {
    // The payload is printed as a float only for type words whose low byte is 8 and whose 0x10000
    // bit is clear; every other payload is printed in hex.
    bool isFloat = (v.type & 0xFF) == 8 && !(v.type & 0x10000);
    return asmTypeWordText(v.type) + " " + (isFloat ? floatText(v.payload) : hex(v.payload));
  };
  for (const AsmValue& v : r.members) out += ".member_value " + value(v) + "\n";
  for (const AsmValue& v : r.statics) out += ".static_value " + value(v) + "\n";
  for (const AsmCodeEntry& e : r.codeEntries)
    out += ".codeentry " + std::to_string(e.codeOffset) + " " + std::to_string(e.typesOffset) + "\n";
  // Local data is listed as words only when its length is a multiple of 4; otherwise each byte is
  // listed.
  if (r.localData.size() % 4 == 0) {
    for (size_t i = 0; i < r.localData.size(); i += 4) out += ".localdata " + hex(asmWordAt(r.localData, i)) + "\n";
  } else {
    for (uint8_t b : r.localData) out += ".localbytes " + std::to_string(b) + "\n";
  }
  for (size_t i = 0; i < r.refs.size(); ++i) {
    out += ".ref";
    for (uint32_t x : r.refs[i]) out += " " + std::to_string(x);
    out += refComment(listed, i + 1) + "\n";
  }
  if (listed.plainStrings) {
    for (uint32_t offset : r.stringOffsets)
      out += ".string " + quote(reinterpret_cast<const char*>(r.stringData.data()) + offset) + "\n";
  } else {
    for (uint32_t offset : r.stringOffsets) out += ".string_offset " + std::to_string(offset) + "\n";
    if (!r.stringData.empty())
      out += ".string_data " + quote(std::string(r.stringData.begin(), r.stringData.end())) + "\n";
  }
  listCode(listed, out);
  for (const std::string& line : r.traceLines) out += ".traceline " + quote(line) + "\n";
  // A trace that has no lines is still written as an empty block, so hasTrace comes back after
  // assembly.
  if (r.hasTrace && r.traceLines.empty()) out += ".trace\n.endtrace\n";
}

// Lists the bytes from offset from to the end, 16 to a .u8 line.
void listRaw(const std::vector<uint8_t>& bytes, size_t from, std::string& out) {
  for (size_t i = from; i < bytes.size(); i += 16) {
    out += ".u8";
    for (size_t j = i; j < bytes.size() && j < i + 16; ++j) out += " " + std::to_string(bytes[j]);
    out += "\n";
  }
}

} // namespace

// A record is listed table by table only if asmSerializeRecord rebuilds exactly the bytes it was
// read from. At the first record that fails, everything from its start to the end of the data is
// listed raw.
std::string disassembleClassFile(const std::vector<uint8_t>& bytes) {
  std::string out;
  size_t pos = 0;
  while (pos < bytes.size()) {
    Reader in(bytes, pos);
    uint32_t magic = 0;
    AsmClassRecord record;
    if (!in.word(magic) || magic != kAsmClassMarker || !readRecord(in, record)) break;
    std::vector<uint8_t> again = asmSerializeRecord(record);
    if (again.size() != in.pos() - pos || !std::equal(again.begin(), again.end(), bytes.begin() + pos)) break;
    listRecord(record, out);
    pos = in.pos();
  }
  listRaw(bytes, pos, out);
  return out;
}
