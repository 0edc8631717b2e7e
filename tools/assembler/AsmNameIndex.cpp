/*
 * Maps each string text and each ref key to its earliest index, so lookups match a walk from index
 * 1; addRef needs its name string added first, and after givePlainUp every lookup gives 0 until
 * clear.
 */
#include "assembler/AsmNameIndex.h"

#include "assembler/AsmClassFile.h"

void AsmNameIndex::clear() {
  *this = AsmNameIndex{};
}

void AsmNameIndex::givePlainUp() {
  m_plain = false;
  m_firstOfText.clear();
  m_firstOfString.clear();
  m_firstRef.clear();
}

void AsmNameIndex::addString(std::string_view text) {
  if (!m_plain) return;
  text = text.substr(0, text.find('\0'));
  const uint32_t index = static_cast<uint32_t>(m_firstOfString.size()) + 1;
  // try_emplace keeps the earlier index: strings a, b, a give m_firstOfString {1, 2, 1}.
  m_firstOfString.push_back(m_firstOfText.try_emplace(std::string(text), index).first->second);
}

uint32_t AsmNameIndex::findString(std::string_view text) const {
  const auto found = m_firstOfText.find(std::string(text));
  return found == m_firstOfText.end() ? 0 : found->second;
}

AsmNameIndex::RefKey AsmNameIndex::keyOf(uint32_t kind, uint32_t classI, uint32_t firstName) {
  return RefKey{kind, kind == AsmRefClass ? 0 : classI, firstName};
}

void AsmNameIndex::addRef(uint32_t kind, uint32_t classI, uint32_t nameI) {
  if (!m_plain) return;
  if (nameI < 1 || nameI > m_firstOfString.size()) {
    givePlainUp();
    return;
  }
  // Keying by the name's first string makes refs naming equal texts share a key, so the earlier
  // ref wins.
  m_firstRef.try_emplace(keyOf(kind, classI, m_firstOfString[nameI - 1]), ++m_refCount);
}

uint32_t AsmNameIndex::findRef(uint32_t kind, uint32_t classI, std::string_view name) const {
  const uint32_t firstName = findString(name);
  if (firstName == 0) return 0;
  const auto found = m_firstRef.find(keyOf(kind, classI, firstName));
  return found == m_firstRef.end() ? 0 : found->second;
}
