// CTypeTable: the lump type names of the types file (IDS.DEF) and their kind numbers, read from
// the section between the tokens "//<TYPES>" and "//</TYPES>".
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CTypeTable {
public:
    CTypeTable() = default;
    ~CTypeTable();

    // Adds the types of one file; false only when the file cannot be opened (0x10006). A short
    // read or a value that is not a number leaves 0x10007 and keeps what was read.
    bool load(const char* path);
    void clear();
    // The kind of name (matched exactly), 0 when unknown.
    uint32_t kindOf(const std::string& name) const;
    size_t count() const { return m_kinds.size(); }

private:
    void parse(const char* text);

    std::map<std::string, uint32_t> m_kinds;
};
