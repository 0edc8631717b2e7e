// AsmNameIndex: the strings and refs of the class record being assembled, found by their text, so
// that interning a string and finding a symbolic ref cost the same in a class of 10^5 refs as in a
// small one. It answers as a walk of the tables from index 1 would: the first string of a text,
// the first ref of a kind, owner and name (compared by the text of its name string).
//
// That holds while the record's tables are plain: every string offset starts a string that ends
// inside the string data, the data ends with its last string's zero byte, and every ref's name
// index names one of those strings. Then an appended string changes the text of no earlier one,
// nor a ref's name. The raw directives can leave them otherwise; once they do (givePlainUp), the
// index answers nothing until the next record, and the assembler walks the tables itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class AsmNameIndex {
public:
  // A new record: empty tables, plain.
  void clear();
  // False once the record's tables may no longer be plain.
  bool plain() const { return m_plain; }
  void givePlainUp();
  // String index (1-based, the next one) now holds text: its characters up to its first zero byte.
  void addString(std::string_view text);
  // The first string index whose text is text; 0 when there is none (a text with a zero byte has
  // none).
  uint32_t findString(std::string_view text) const;
  // The next ref (1-based) is of the kind, owner classI and name string nameI; a name index that
  // names no string gives plainness up.
  void addRef(uint32_t kind, uint32_t classI, uint32_t nameI);
  // The first ref of the kind whose owner is classI (whatever it is for Class refs) and whose
  // name's text is name; 0 when there is none.
  uint32_t findRef(uint32_t kind, uint32_t classI, std::string_view name) const;

private:
  struct RefKey {
    uint32_t kind;
    uint32_t owner;      // classI; 0 for Class refs
    uint32_t firstName;  // the first string of the name's text
    bool operator==(const RefKey&) const = default;
  };
  struct RefKeyHash {
    size_t operator()(const RefKey& key) const {
      return std::hash<uint64_t>()((uint64_t(key.kind) << 32 | key.owner) * 0x9E3779B97F4A7C15u ^ key.firstName);
    }
  };
  static RefKey keyOf(uint32_t kind, uint32_t classI, uint32_t firstName);

  bool m_plain = true;
  std::unordered_map<std::string, uint32_t> m_firstOfText;
  std::vector<uint32_t> m_firstOfString;  // [string index - 1]: the first string of its text
  std::unordered_map<RefKey, uint32_t, RefKeyHash> m_firstRef;
  uint32_t m_refCount = 0;
};
