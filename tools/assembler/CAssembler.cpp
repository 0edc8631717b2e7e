// The assembler: one pass over the text building each class record's tables, then, at the end of
// each class, the fix-ups of labels and of symbolic references.
#include "assembler/CAssembler.h"

#include "assembler/AsmMethodChecks.h"
#include "assembler/AsmNameIndex.h"
#include "assembler/AsmOpcodeTable.h"
#include "assembler/AsmTraceScrambler.h"
#include "foundation/NameHash.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

constexpr std::array<const char*, 13> kTypeNames = {"NONE", "INT1",   "INT2",   "INT4", "BYTE",
                                                    "CHAR", "INT16",  "INT32",  "FLOAT", "OBJECT",
                                                    "STRUCT", "TYPE11", "ANY"};
constexpr uint32_t kArrayBit = 0x10000;
constexpr uint32_t k2dBit = 0x100;
// Flags of a ref: a static method or variable; a method that runs as a script thread.
constexpr uint32_t kStaticFlag = 0x2;
constexpr uint32_t kScriptFlag = 0x8;

struct Token {
  std::string text;
  bool quoted = false;
};

// Splits one line into words and quoted texts; ';' at the start of a word begins a comment.
bool tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
    if (c == ';') break;
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') { closed = true; break; }
        if (d != '\\') { token.text += d; continue; }
        if (i >= line.size()) break;
        char e = line[i++];
        switch (e) {
        case 'n': token.text += '\n'; break;
        case 'r': token.text += '\r'; break;
        case 't': token.text += '\t'; break;
        case '0': token.text += '\0'; break;
        case 'x': {
          if (i + 2 > line.size()) { error = "bad \\x escape"; return false; }
          std::string hex(line.substr(i, 2));
          char* end = nullptr;
          long v = std::strtol(hex.c_str(), &end, 16);
          if (*end != 0) { error = "bad \\x escape"; return false; }
          token.text += static_cast<char>(v);
          i += 2;
          break;
        }
        default: token.text += e; break;
        }
      }
      if (!closed) { error = "unterminated text"; return false; }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
        token.text += line[i++];
    }
    tokens.push_back(std::move(token));
  }
  return true;
}

// A decimal or 0x hex integer, optionally prefixed '@' or '#', of any size a 64-bit number holds.
bool parseInteger(std::string_view text, int64_t& value) {
  if (!text.empty() && (text[0] == '@' || text[0] == '#')) text.remove_prefix(1);
  if (text.empty()) return false;
  std::string s(text);
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (*end != 0 || errno == ERANGE) return false;
  value = v;
  return true;
}

bool fitsInWord(int64_t v) { return v >= INT32_MIN && v <= UINT32_MAX; }

// An integer that a 32-bit word holds, written signed or unsigned.
bool parseNumber(std::string_view text, int64_t& value) {
  return parseInteger(text, value) && fitsInWord(value);
}

bool parseWord(std::string_view text, uint32_t& word) {
  int64_t v = 0;
  if (!parseNumber(text, v)) return false;
  word = static_cast<uint32_t>(v);
  return true;
}

bool parseFloatBits(std::string_view text, uint32_t& bits) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return parseWord(text, bits);
  std::string s(text);
  float f = 0;
  if (s == "nan") {
    bits = 0x7FC00000u;
    return true;
  }
  if (s == "-nan") {
    bits = 0xFFC00000u;
    return true;
  }
  char* end = nullptr;
  errno = 0;
  f = std::strtof(s.c_str(), &end);
  if (s.empty() || *end != 0) return false;
  std::memcpy(&bits, &f, 4);
  return true;
}

void putWord(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void appendWord(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The refusal of a byte operand outside 0..255, naming the instruction that takes the number.
std::string byteRangeError(const AsmOpcode& op, const std::string& text) {
  std::string error = std::string(op.mnemonic) + " takes 0..255, not " + text;
  if (op.mnemonic == "push_int8") error += ": write push_int32 " + text;
  return error;
}

// The refusal of a 32-bit operand: not a number, or one that no 32-bit word holds.
std::string wordError(const AsmOpcode& op, const std::string& text) {
  int64_t v = 0;
  if (parseInteger(text, v)) return std::string(op.mnemonic) + " takes a 32-bit number, not " + text;
  return "bad number '" + text + "'";
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The labels a jump may name are those of its own method: a key is the method's place among the
// class's method bodies (0 for code before the first .method) and the label's name.
using LabelKey = std::pair<size_t, std::string>;

struct Fixup {
  int line;
  size_t operandAt;  // position of the i32 in the code
  size_t opcodeAt;   // position of the opcode byte (jump base)
  AsmOperand kind;
  std::string symbol;
  size_t method;     // whose labels a jump names, as in LabelKey
};

// A method begun with .method in the class being read: its code runs from its .method to the next
// one or to the end of the class's code.
struct MethodBody {
  std::string signature;
  int line;  // of its .method
  size_t begin;
  bool rawCode = false;  // holds .byte or .word: nothing tells where its instructions are
};

// The method whose .locals and .args are being read: the last MethodBody.
struct PendingMethod {
  size_t codeEntry;
  std::vector<uint32_t> locals;
  uint32_t args = 0;
  int argsLine = 0;  // of its .args; 0 without one
};

struct FoldedNameHash {
  size_t operator()(const std::string& name) const { return foldedNameHash(name); }
};
struct SameFoldedName {
  bool operator()(const std::string& a, const std::string& b) const { return sameFoldedName(a, b); }
};

class Parser {
public:
  // traceSource: the file name that the traces written from the source lines name; null for none.
  Parser(AsmClassFile& file, const std::string* traceSource, std::vector<std::string>& warnings)
      : m_file(file), m_traceSource(traceSource), m_warnings(warnings) {}

  bool run(std::string_view text, std::string& error) {
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      ++m_line;
      std::string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!handleLine(line)) {
        error = "line " + std::to_string(m_line) + ": " + m_error;
        return false;
      }
      start = end + 1;
    }
    if (m_inTrace) return fail(error, "missing .endtrace");
    if (!closeClass()) {
      error = "line " + std::to_string(m_line) + ": " + m_error;
      return false;
    }
    return true;
  }

private:
  bool fail(std::string& error, const std::string& message) {
    error = "line " + std::to_string(m_line) + ": " + message;
    return false;
  }
  bool err(const std::string& message) {
    m_error = message;
    return false;
  }
  // A warning on the current line, worded as the errors are.
  void warn(const std::string& message) {
    m_warnings.push_back("line " + std::to_string(m_line) + ": warning: " + message);
  }

  AsmClassRecord* record() {
    if (m_file.items.empty() || !m_file.items.back().record || m_classClosed) return nullptr;
    return &*m_file.items.back().record;
  }

  // ---- string and ref tables ----
  // Strings and refs are appended only here, so that the name index (m_names) sees each one.
  uint32_t appendString(const std::string& s) {
    AsmClassRecord& r = *record();
    r.stringOffsets.push_back(static_cast<uint32_t>(r.stringData.size()));
    r.stringData.insert(r.stringData.end(), s.begin(), s.end());
    r.stringData.push_back(0);
    m_names.addString(s);
    return static_cast<uint32_t>(r.stringOffsets.size());
  }
  uint32_t pushRef(const AsmRef& ref) {
    record()->refs.push_back(ref);
    m_names.addRef(ref[0], ref[2], ref[3]);
    return static_cast<uint32_t>(record()->refs.size());
  }
  std::optional<std::string> stringAt(uint32_t index) {
    AsmClassRecord& r = *record();
    if (index < 1 || index > r.stringOffsets.size()) return std::nullopt;
    uint32_t off = r.stringOffsets[index - 1];
    if (off >= r.stringData.size()) return std::nullopt;
    const char* p = reinterpret_cast<const char*>(r.stringData.data()) + off;
    size_t n = strnlen(p, r.stringData.size() - off);
    if (off + n >= r.stringData.size()) return std::nullopt;
    return std::string(p, n);
  }
  // The first string of the text, appended when there is none.
  uint32_t intern(const std::string& s) {
    if (m_names.plain()) {
      uint32_t i = m_names.findString(s);
      return i ? i : appendString(s);
    }
    AsmClassRecord& r = *record();
    for (uint32_t i = 1; i <= r.stringOffsets.size(); ++i)
      if (stringAt(i) == s) return i;
    return appendString(s);
  }
  uint32_t addRef(uint32_t type, uint32_t flags, uint32_t classI, uint32_t nameI, uint32_t dataI) {
    return pushRef({type, flags, classI, nameI, 0, dataI, 0});
  }
  // The first ref of the type whose owner is classI (any owner for Class refs) and whose name is
  // name; 0 when there is none.
  uint32_t findRef(uint32_t type, uint32_t classI, const std::string& name) {
    if (m_names.plain()) return m_names.findRef(type, classI, name);
    AsmClassRecord& r = *record();
    for (uint32_t i = 1; i <= r.refs.size(); ++i) {
      const AsmRef& ref = r.refs[i - 1];
      if (ref[0] == type && (type == AsmRefClass || ref[2] == classI) && stringAt(ref[3]) == name) return i;
    }
    return 0;
  }
  uint32_t classRef(const std::string& name) {
    uint32_t i = findRef(AsmRefClass, 0, name);
    return i ? i : addRef(AsmRefClass, 0, 1, intern(name), 0);
  }
  // "Class.name" names an item of another class; a plain name one of this class.
  void splitQualified(const std::string& symbol, std::string& owner, std::string& name) {
    size_t dot = symbol.find('.');
    size_t paren = symbol.find('(');
    if (dot != std::string::npos && (paren == std::string::npos || dot < paren)) {
      owner = symbol.substr(0, dot);
      name = symbol.substr(dot + 1);
    } else {
      owner.clear();
      name = symbol;
    }
  }

  static bool parseFlags(const std::vector<Token>& t, size_t from, uint32_t& flags, std::map<std::string, uint32_t>* fields,
                         std::string& error) {
    for (size_t i = from; i < t.size(); ++i) {
      const std::string& w = t[i].text;
      size_t eq = w.find('=');
      if (w == "private") flags |= 0x1;
      else if (w == "static") flags |= kStaticFlag;
      else if (w == "framework") flags |= 0x4;
      else if (w == "script") flags |= kScriptFlag;
      else if (eq != std::string::npos && fields) {
        uint32_t v = 0;
        if (!parseWord(std::string_view(w).substr(eq + 1), v)) {
          error = "bad number in '" + w + "'";
          return false;
        }
        std::string key = w.substr(0, eq);
        if (key == "flags") flags = v;
        else if (key == "fixup" || key == "data" || key == "spare" || key == "class" || key == "name") (*fields)[key] = v;
        else {
          error = "unknown field '" + key + "'";
          return false;
        }
      } else {
        error = "unknown flag '" + w + "'";
        return false;
      }
    }
    return true;
  }

  // ---- lines ----
  bool handleLine(std::string_view line) {
    m_lineText = line;
    if (m_inTrace) {
      size_t first = line.find_first_not_of(" \t");
      std::string_view body = first == std::string_view::npos ? std::string_view() : line.substr(first);
      if (body.substr(0, 9) == ".endtrace") {
        m_inTrace = false;
        return true;
      }
      record()->traceLines.emplace_back(body);
      return true;
    }
    std::vector<Token> t;
    if (!tokenize(line, t, m_error)) return false;
    if (t.empty()) return true;
    if (!t[0].quoted && t[0].text.size() > 1 && t[0].text.back() == ':' && t[0].text[0] != '.') {
      if (!record()) return err("label outside a class");
      std::string label = t[0].text.substr(0, t[0].text.size() - 1);
      if (!m_labels.try_emplace({m_bodies.size(), label}, record()->code.size()).second)
        return err("label '" + label + "' defined twice");
      t.erase(t.begin());
      if (t.empty()) return true;
    }
    if (!t[0].quoted && t[0].text[0] == '.') return directive(t);
    return instruction(t);
  }

  bool needClass() {
    if (!record()) return err("directive outside a class");
    return true;
  }

  bool directive(const std::vector<Token>& t) {
    const std::string& d = t[0].text;
    auto argc = [&](size_t n) {
      if (t.size() != n + 1) return err(d + " takes " + std::to_string(n) + " argument(s)");
      return true;
    };
    if (d == ".class" || d == ".record") {
      if (!closeClass()) return false;
      m_file.items.emplace_back();
      m_file.items.back().record.emplace();
      m_names.clear();
      m_classClosed = false;
      m_sourceLines.clear();
      m_traceFromSource = m_traceSource && d == ".class";
      if (d == ".record") return argc(0);
      if (!argc(1)) return false;
      addRef(AsmRefClass, 0, 1, appendString(t[1].text), 0);
      warnOfCaseAlikeClass(t[1].text);
      return true;
    }
    if (d == ".u32" || d == ".u8") {
      if (!closeClass()) return false;
      if (m_file.items.empty()) m_file.items.emplace_back();
      for (size_t i = 1; i < t.size(); ++i) {
        uint32_t v = 0;
        if (!parseWord(t[i].text, v)) return err("bad number '" + t[i].text + "'");
        if (d == ".u8") m_file.items.back().raw.push_back(static_cast<uint8_t>(v));
        else appendWord(m_file.items.back().raw, v);
      }
      return true;
    }
    if (d == ".truncate") {
      uint32_t v = 0;
      if (!argc(1) || !parseWord(t[1].text, v)) return err(".truncate needs a byte count");
      m_file.truncateAt = v;
      return true;
    }
    if (!needClass()) return false;
    AsmClassRecord& r = *record();
    if (d == ".header") {
      if (!argc(5)) return false;
      for (int i = 0; i < 5; ++i)
        if (!parseWord(t[i + 1].text, r.header[i])) return err("bad header word");
      return true;
    }
    if (d == ".parent" || d == ".framework") {
      if (!argc(1)) return false;
      uint32_t ref = classRef(t[1].text);
      if (d == ".parent") r.frameworks.insert(r.frameworks.begin(), ref);
      else r.frameworks.push_back(ref);
      return true;
    }
    if (d == ".autoload") {
      if (!argc(1)) return false;
      r.autoload.push_back(intern(t[1].text));
      return true;
    }
    if (d == ".framework_index" || d == ".autoload_index") {
      for (size_t i = 1; i < t.size(); ++i) {
        uint32_t v = 0;
        if (!parseWord(t[i].text, v)) return err("bad number '" + t[i].text + "'");
        (d == ".framework_index" ? r.frameworks : r.autoload).push_back(v);
      }
      return true;
    }
    if (d == ".member" || d == ".static") {
      if (t.size() < 4) return err(d + " needs a name, a type and a value");
      AsmValue v;
      if (!parseValue(t[2].text, t[3].text, v)) return false;
      // A static's own ref carries the Static flag, as the compiler writes it: the debugger names
      // statics by those refs.
      uint32_t flags = d == ".static" ? kStaticFlag : 0;
      if (!parseFlags(t, 4, flags, nullptr, m_error)) return false;
      auto& table = d == ".member" ? r.members : r.statics;
      table.push_back(v);
      addRef(d == ".member" ? AsmRefMember : AsmRefStatic, flags, 1, intern(t[1].text),
             static_cast<uint32_t>(table.size()));
      return true;
    }
    if (d == ".member_value" || d == ".static_value") {
      if (!argc(2)) return false;
      AsmValue v;
      if (!parseValue(t[1].text, t[2].text, v)) return false;
      (d == ".member_value" ? r.members : r.statics).push_back(v);
      return true;
    }
    if (d == ".method") {
      if (t.size() < 2) return err(".method needs a signature");
      if (!endMethod()) return false;
      uint32_t flags = 0;
      if (!parseFlags(t, 2, flags, nullptr, m_error)) return false;
      r.codeEntries.push_back({static_cast<int32_t>(r.code.size()), -1});
      const uint32_t ref = addRef(AsmRefMethod, flags, 1, intern(t[1].text), static_cast<uint32_t>(r.codeEntries.size()));
      warnOfEngineStartFlags(t[1].text, flags, ref);
      m_method = PendingMethod{r.codeEntries.size() - 1, {}, 0, 0};
      m_bodies.push_back({t[1].text, m_line, r.code.size()});
      return true;
    }
    if (d == ".locals") {
      if (!m_method) return err(".locals outside a method");
      for (size_t i = 1; i < t.size(); ++i) {
        uint32_t type = 0;
        if (!asmParseTypeWord(t[i].text, type)) return err("bad type '" + t[i].text + "'");
        m_method->locals.push_back(type);
      }
      return true;
    }
    if (d == ".args") {
      if (!m_method) return err(".args outside a method");
      if (!argc(1) || !parseWord(t[1].text, m_method->args)) return err(".args needs a count");
      m_method->argsLine = m_line;
      return true;
    }
    if (d == ".endmethod") return argc(0) && endMethod();
    if (d == ".inherit") {
      if (t.size() < 2) return err(".inherit needs a signature");
      uint32_t flags = 0;
      if (!parseFlags(t, 2, flags, nullptr, m_error)) return false;
      r.codeEntries.push_back({0, -1});
      const uint32_t ref = addRef(AsmRefMethod, flags, 1, intern(t[1].text), static_cast<uint32_t>(r.codeEntries.size()));
      warnOfEngineStartFlags(t[1].text, flags, ref);
      return true;
    }
    if (d == ".ref") return refDirective(t);
    if (d == ".string") {
      if (!argc(1)) return false;
      appendString(t[1].text);
      return true;
    }
    if (d == ".string_offset") {
      m_names.givePlainUp();
      for (size_t i = 1; i < t.size(); ++i) {
        uint32_t v = 0;
        if (!parseWord(t[i].text, v)) return err("bad number '" + t[i].text + "'");
        r.stringOffsets.push_back(v);
      }
      return true;
    }
    if (d == ".string_data") {
      if (!argc(1) || !t[1].quoted) return err(".string_data needs a quoted text");
      m_names.givePlainUp();
      r.stringData.insert(r.stringData.end(), t[1].text.begin(), t[1].text.end());
      return true;
    }
    if (d == ".codeentry") {
      uint32_t a = 0, b = 0;
      if (!argc(2) || !parseWord(t[1].text, a) || !parseWord(t[2].text, b)) return err(".codeentry needs two numbers");
      r.codeEntries.push_back({static_cast<int32_t>(a), static_cast<int32_t>(b)});
      return true;
    }
    if (d == ".localdata" || d == ".localbytes") {
      for (size_t i = 1; i < t.size(); ++i) {
        uint32_t v = 0;
        if (d == ".localdata" && asmParseTypeWord(t[i].text, v)) {
          appendWord(r.localData, v);
          continue;
        }
        if (!parseWord(t[i].text, v)) return err("bad number '" + t[i].text + "'");
        if (d == ".localbytes") r.localData.push_back(static_cast<uint8_t>(v));
        else appendWord(r.localData, v);
      }
      return true;
    }
    if (d == ".set") {
      uint32_t v = 0;
      if (!argc(2) || !asmIsOverridableField(t[1].text)) return err(".set needs a field name and a value");
      if (!parseWord(t[2].text, v)) return err("bad number '" + t[2].text + "'");
      r.overrides[t[1].text] = v;
      return true;
    }
    if (d == ".trace") {
      if (!argc(0)) return false;
      r.hasTrace = true;
      m_inTrace = true;
      return true;
    }
    if (d == ".traceline") {
      if (!argc(1) || !t[1].quoted) return err(".traceline needs a quoted text");
      r.hasTrace = true;
      r.traceLines.push_back(t[1].text);
      return true;
    }
    if (d == ".byte" || d == ".word") {
      if (!m_bodies.empty()) m_bodies.back().rawCode = true;
      for (size_t i = 1; i < t.size(); ++i) {
        uint32_t v = 0;
        if (!parseWord(t[i].text, v)) return err("bad number '" + t[i].text + "'");
        if (d == ".byte") r.code.push_back(static_cast<uint8_t>(v));
        else appendWord(r.code, v);
      }
      return true;
    }
    return err("unknown directive '" + d + "'");
  }

  bool parseValue(const std::string& typeText, const std::string& valueText, AsmValue& v) {
    if (!asmParseTypeWord(typeText, v.type)) return err("bad type '" + typeText + "'");
    bool isFloat = (v.type & 0xFF) == 8 && !(v.type & kArrayBit);
    bool ok = isFloat ? parseFloatBits(valueText, v.payload) : parseWord(valueText, v.payload);
    return ok || err("bad value '" + valueText + "'");
  }

  bool refDirective(const std::vector<Token>& t) {
    uint32_t first = 0;
    if (t.size() >= 2 && parseWord(t[1].text, first)) {
      if (t.size() != 8) return err(".ref with numbers takes 7 words");
      AsmRef ref{};
      for (int i = 0; i < 7; ++i)
        if (!parseWord(t[i + 1].text, ref[i])) return err("bad number '" + t[i + 1].text + "'");
      pushRef(ref);
      return true;
    }
    if (t.size() < 3) return err(".ref needs a kind and a name");
    static const std::map<std::string, uint32_t> kinds = {{"string", AsmRefString},
                                                          {"class", AsmRefClass},
                                                          {"method", AsmRefMethod},
                                                          {"member", AsmRefMember},
                                                          {"static", AsmRefStatic}};
    auto kind = kinds.find(t[1].text);
    if (kind == kinds.end()) return err("unknown ref kind '" + t[1].text + "'");
    uint32_t flags = 0;
    std::map<std::string, uint32_t> fields;
    if (!parseFlags(t, 3, flags, &fields, m_error)) return false;
    std::string owner, name;
    if (kind->second == AsmRefClass || kind->second == AsmRefString) name = t[2].text;
    else splitQualified(t[2].text, owner, name);
    uint32_t classI = owner.empty() ? 1 : classRef(owner);
    uint32_t nameI = intern(name);
    AsmRef ref{kind->second, flags, classI, nameI, 0, 0, 0};
    if (fields.count("class")) ref[2] = fields["class"];
    if (fields.count("name")) ref[3] = fields["name"];
    if (fields.count("fixup")) ref[4] = fields["fixup"];
    if (fields.count("data")) ref[5] = fields["data"];
    if (fields.count("spare")) ref[6] = fields["spare"];
    pushRef(ref);
    return true;
  }

  bool instruction(const std::vector<Token>& t) {
    if (!needClass()) return false;
    AsmClassRecord& r = *record();
    std::string mnemonic = t[0].text;
    size_t next = 1;
    if (mnemonic == "delete" && t.size() > 1 && t[1].text == "array") {
      mnemonic = "delete array";
      next = 2;
    }
    const AsmOpcode* op = asmOpcodeByMnemonic(mnemonic);
    if (!op) return err("unknown mnemonic '" + mnemonic + "'");
    size_t wanted = op->operand == AsmOperand::None ? 0 : op->operand == AsmOperand::Start ? 2 : 1;
    if (t.size() - next != wanted)
      return err(std::string(op->mnemonic) + " takes " + std::to_string(wanted) + " operand(s)");
    size_t at = r.code.size();
    m_instructions.push_back({at, m_line});
    if (m_traceFromSource) m_sourceLines.push_back(sourceTraceLine(at));
    r.code.push_back(static_cast<uint8_t>(op->opcode));
    const Token* operand = wanted ? &t[next] : nullptr;
    uint32_t v = 0;
    switch (op->operand) {
    case AsmOperand::None: return true;
    case AsmOperand::U8: {
      int64_t n = 0;
      if (!parseInteger(operand->text, n)) return err("bad byte '" + operand->text + "'");
      if (n < 0 || n > 255) return err(byteRangeError(*op, operand->text));
      r.code.push_back(static_cast<uint8_t>(n));
      return true;
    }
    case AsmOperand::I32:
      if (!parseWord(operand->text, v)) return err(wordError(*op, operand->text));
      appendWord(r.code, v);
      return true;
    case AsmOperand::F32:
      if (!parseFloatBits(operand->text, v)) return err("bad float '" + operand->text + "'");
      appendWord(r.code, v);
      return true;
    case AsmOperand::TypeWord:
      if (!asmParseTypeWord(operand->text, v)) return err("bad type '" + operand->text + "'");
      appendWord(r.code, v);
      return true;
    case AsmOperand::StringIndex:
      if (operand->quoted) v = intern(operand->text);
      else if (!parseWord(operand->text, v)) return err("bad string operand '" + operand->text + "'");
      appendWord(r.code, v);
      return true;
    case AsmOperand::Start: {
      int64_t mode = 0;
      if (!parseNumber(t[next].text, mode) || mode < 0 || mode > 255) return err("bad start mode '" + t[next].text + "'");
      r.code.push_back(static_cast<uint8_t>(mode));
      return symbolicOperand(AsmOperand::MethodRef, t[next + 1], at);
    }
    default: return symbolicOperand(op->operand, *operand, at);
    }
  }

  // A number is written at once; a name is written as 0 and fixed up when the class ends.
  bool symbolicOperand(AsmOperand kind, const Token& token, size_t opcodeAt) {
    AsmClassRecord& r = *record();
    uint32_t v = 0;
    size_t operandAt = r.code.size();
    appendWord(r.code, 0);
    if (!token.quoted && parseWord(token.text, v)) {
      putWord(r.code, operandAt, v);
      return true;
    }
    if (token.text.empty()) return err("empty operand");
    m_fixups.push_back({m_line, operandAt, opcodeAt, kind, token.text, m_bodies.size()});
    return true;
  }

  bool endMethod() {
    if (!m_method) return true;
    AsmClassRecord& r = *record();
    while (r.localData.size() % 4) r.localData.push_back(0);
    r.codeEntries[m_method->codeEntry].typesOffset = static_cast<int32_t>(r.localData.size());
    if (!checkArgumentCount(*m_method, m_bodies.back()) || !checkArgumentsHaveLocals(*m_method, m_bodies.back()))
      return false;
    appendWord(r.localData, static_cast<uint32_t>(m_method->locals.size()));
    appendWord(r.localData, m_method->args);
    for (uint32_t type : m_method->locals) appendWord(r.localData, type);
    m_method.reset();
    return true;
  }

  // A method's .args is the number of arguments its signature declares, which its callers push:
  // another count leaves arguments on the stack or takes values that are none, and gives the
  // method its arguments in the wrong locals.
  bool checkArgumentCount(const PendingMethod& method, const MethodBody& body) {
    std::optional<uint32_t> declared = asmSignatureArgumentCount(body.signature);
    if (!declared || *declared == method.args) return true;
    std::string count = std::to_string(*declared);
    std::string error = body.signature + " takes " + count + " argument(s)";
    if (method.argsLine) error += ", not .args " + std::to_string(method.args);
    m_line = method.argsLine ? method.argsLine : body.line;
    return err(error + ": write .args " + count);
  }

  // The arguments land in the method's first locals, so .locals gives at least as many types as
  // .args counts. Read at the method's end, the fault is told on the line of its .args.
  bool checkArgumentsHaveLocals(const PendingMethod& method, const MethodBody& body) {
    if (method.args <= method.locals.size()) return true;
    m_line = method.argsLine;
    return err(body.signature + " has more arguments than locals: .args " + std::to_string(method.args) + " but " +
               std::to_string(method.locals.size()) + " local(s): list the arguments' types first in .locals");
  }

  // No method's code may run on past its last byte: into the next method's, or off the end of the
  // class's code. A method holding raw bytes is taken as it is written.
  bool checkMethodEnds() {
    const std::vector<uint8_t>& code = record()->code;
    for (size_t i = 0; i < m_bodies.size(); ++i) {
      const MethodBody& body = m_bodies[i];
      if (body.rawCode) continue;
      const bool last = i + 1 == m_bodies.size();
      const size_t end = last ? code.size() : m_bodies[i + 1].begin;
      std::optional<int> line = asmLineRunningOffTheEnd(code, body.begin, end, body.line, m_instructions);
      if (!line) continue;
      m_line = *line;
      return err(body.signature + " can run on " +
                 (last ? std::string("past the end of the class's code") : "into " + m_bodies[i + 1].signature) +
                 ": end each of its paths with end, return or jump");
    }
    return true;
  }

  // The engine starts the boot class's boot(C[[)V or boot()V, and unboot()V at the end, as static
  // scripts, by the class's first own Method ref of the name (ref): a start of a method not flagged
  // static is the script error "Static start of object script @<ref>", and one of a method not
  // flagged script the script error "Script @<ref> called as a method". Either ends the title with
  // status 1 before the method runs: a boot method's start at the first error, so that without
  // both flags only the first is reported, unboot()V's, made while the title ends, after both.
  void warnOfEngineStartFlags(const std::string& signature, uint32_t flags, uint32_t ref) {
    if (signature != "boot(C[[)V" && signature != "boot()V" && signature != "unboot()V") return;
    const bool script = flags & kScriptFlag, isStatic = flags & kStaticFlag;
    if ((script && isStatic) || findRef(AsmRefMethod, 1, signature) != ref) return;
    const std::string missing = !script && !isStatic ? "flags script static" : !script ? "flag script" : "flag static";
    const std::string staticError = "\"Static start of object script @" + std::to_string(ref) + "\"";
    const std::string scriptError = "\"Script @" + std::to_string(ref) + " called as a method\"";
    const std::string errors = isStatic                              ? "error " + scriptError
                               : script || signature != "unboot()V" ? "error " + staticError
                                                                     : "errors " + staticError + " and " + scriptError;
    warn(signature + " lacks the " + missing + ": the engine starts it as a static script, and its start is the script " +
         errors + ": the method never runs and the title ends with status 1");
  }

  // The engine finds a class by its name ignoring ASCII case: the lookup that loads the class file
  // gets the file's last class of the name, every later lookup the first one loaded. Of classes of
  // a file named so alike, the first lookup finds another than the later ones.
  void warnOfCaseAlikeClass(const std::string& name) {
    auto [first, added] = m_firstClasses.try_emplace(name, m_line);
    if (added) return;
    const std::string& firstName = first->first;
    warn("classes " + firstName + " (line " + std::to_string(first->second) + ") and " + name +
         " have one name ignoring case: loading the file by that name gives the last class of the name, every later "
         "lookup " + firstName + ", the first");
  }

  bool resolve(const Fixup& f, uint32_t& value) {
    if (f.kind == AsmOperand::Jump || f.kind == AsmOperand::Goto) {
      auto it = m_labels.find({f.method, f.symbol});
      if (it == m_labels.end()) return err("unknown label '" + f.symbol + "'");
      value = static_cast<uint32_t>(static_cast<int64_t>(it->second) - static_cast<int64_t>(f.opcodeAt));
      return true;
    }
    if (f.kind == AsmOperand::ClassRef) {
      value = classRef(f.symbol);
      return true;
    }
    uint32_t type = f.kind == AsmOperand::MethodRef   ? AsmRefMethod
                    : f.kind == AsmOperand::MemberRef ? AsmRefMember
                                                      : AsmRefStatic;
    std::string owner, name;
    splitQualified(f.symbol, owner, name);
    uint32_t classI = owner.empty() ? 1 : classRef(owner);
    value = findRef(type, classI, name);
    if (value) return true;
    if (owner.empty()) return err("unknown name '" + f.symbol + "'");
    value = addRef(type, 0, classI, intern(name), 0);
    return true;
  }

  // The trace record of the instruction line being read, which starts at code offset at: its
  // line number, the offset and its text without the blanks around it. Control characters
  // become blanks (a CR would end the trace line early) and the text is cut to keep the trace
  // line within the 1023 characters a reader takes.
  std::string sourceTraceLine(size_t at) const {
    std::string line = "#" + std::to_string(m_line) + "#" + std::to_string(at) + "#";
    size_t first = m_lineText.find_first_not_of(" \t");
    size_t last = m_lineText.find_last_not_of(" \t");
    if (first == std::string_view::npos) return line;
    for (char c : m_lineText.substr(first, last - first + 1)) {
      if (line.size() == kTraceLineLimit) break;
      line += static_cast<unsigned char>(c) < 32 ? ' ' : c;
    }
    return line;
  }

  // A class begun with .class and without a trace of its own gets the one its source lines give:
  // the source file's name, one record per instruction line, the end line.
  void writeSourceTrace(AsmClassRecord& r) {
    if (!m_traceFromSource || r.hasTrace) return;
    r.hasTrace = true;
    r.traceLines.push_back(("$" + *m_traceSource).substr(0, kTraceLineLimit));
    r.traceLines.insert(r.traceLines.end(), m_sourceLines.begin(), m_sourceLines.end());
    r.traceLines.push_back("%");
  }

  bool closeClass() {
    if (!record()) return true;
    if (!endMethod()) return false;
    writeSourceTrace(*record());
    for (const Fixup& f : m_fixups) {
      uint32_t value = 0;
      if (!resolve(f, value)) {
        m_line = f.line;
        return false;
      }
      putWord(record()->code, f.operandAt, value);
    }
    if (!checkMethodEnds()) return false;
    m_fixups.clear();
    m_labels.clear();
    m_bodies.clear();
    m_instructions.clear();
    m_classClosed = true;
    return true;
  }

  static constexpr size_t kTraceLineLimit = 1023;

  AsmClassFile& m_file;
  const std::string* m_traceSource;
  std::vector<std::string>& m_warnings;
  bool m_traceFromSource = false;
  std::vector<std::string> m_sourceLines; // the trace records of the class being read
  std::string_view m_lineText;
  int m_line = 0;
  std::string m_error;
  bool m_inTrace = false;
  bool m_classClosed = false;
  std::map<LabelKey, size_t> m_labels;  // of the class being read: code offsets
  std::vector<Fixup> m_fixups;
  std::optional<PendingMethod> m_method;
  std::vector<MethodBody> m_bodies;                // of the class being read
  std::vector<AsmInstructionLine> m_instructions;  // of the class being read, in offset order
  // The line of the first class of each name, which the engine's lookups ignoring ASCII case find
  // once the file is loaded; the key is that class's name as written.
  std::unordered_map<std::string, int, FoldedNameHash, SameFoldedName> m_firstClasses;
  AsmNameIndex m_names;  // of the record being read
};

} // namespace

bool CAssembler::parse(std::string_view text, AsmClassFile& file) {
  file = AsmClassFile{};
  m_error.clear();
  m_warnings.clear();
  Parser parser(file, m_traceSource ? &*m_traceSource : nullptr, m_warnings);
  return parser.run(text, m_error);
}

bool CAssembler::assemble(std::string_view text, std::vector<uint8_t>& bytes) {
  AsmClassFile file;
  if (!parse(text, file)) return false;
  bytes = asmSerializeFile(file);
  return true;
}

std::vector<uint8_t> assembleTraceFile(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  std::vector<uint8_t> out;
  asmAppendScrambledTrace(lines, out);
  return out;
}

bool asmParseTypeWord(std::string_view text, uint32_t& type) {
  uint32_t bits = 0;
  while (text.size() >= 2 && text.substr(text.size() - 2) == "[]") {
    bits = bits ? (bits | k2dBit) : kArrayBit;
    text.remove_suffix(2);
  }
  uint32_t fields = 0;
  size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    int64_t n = 0;
    if (!parseNumber(text.substr(slash + 1), n) || n < 0 || n > 255) return false;
    fields = static_cast<uint32_t>(n) << 20;
    text = text.substr(0, slash);
  }
  for (uint32_t i = 0; i < kTypeNames.size(); ++i) {
    if (iequals(text, kTypeNames[i]) && i != 11) {
      type = i | bits | fields;
      return true;
    }
  }
  if (bits || fields) return false;
  return parseWord(text, type);
}

std::string asmTypeWordText(uint32_t type) {
  uint32_t base = type & 0xFF;
  uint32_t fields = (type >> 20) & 0xFF;
  uint32_t rest = type & ~(0xFFu | kArrayBit | k2dBit | (0xFFu << 20));
  bool array = type & kArrayBit, twoD = type & k2dBit;
  if (base >= kTypeNames.size() || base == 11 || rest || (twoD && !array) || (fields && base != 10)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", type);
    return buf;
  }
  std::string s = kTypeNames[base];
  if (fields) s += "/" + std::to_string(fields);
  if (array) s += "[]";
  if (twoD) s += "[]";
  return s;
}
