// Checking the definition files pantool packs, with the line of each fault.
#include "pantool/DefinitionLines.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "assets/LumpDefinitions.h"
#include "foundation/Tokenizer.h"

namespace {

// Shared by the per-line fault in readTypes and by its whole-file fault when no type is found, so
// both messages show the same form.
const char kTypeForm[] = "a type is written #define NAME number";

// The words of each line of a text file, separated by blanks and tabs; false when it cannot be read.
bool readWordLines(const std::string& path, std::vector<std::vector<std::string>>& lines)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        // Every line gets a row, even an empty one, so row n is always line n + 1 of the file and
        // the line numbers in messages stay right.
        std::vector<std::string>& row = lines.emplace_back();
        // Extraction skips any whitespace, so a '\r' left at the end of a CRLF line by binary mode
        // never becomes part of a word.
        for (std::string word; words >> word;)
            row.push_back(word);
    }
    // Reaching the end sets failbit, which ends the loop normally; only badbit means the read
    // itself failed.
    return !file.bad();
}

std::string at(const std::string& path, size_t index)
{
    // Turns a zero-based row into a one-based line: index 0 of "IDS.DEF" gives "IDS.DEF:1: ".
    return path + ":" + std::to_string(index + 1) + ": ";
}

// Records that what is defined on line index of path; false, saying so in error, when it was
// defined before.
template <typename Key>
bool recordFirstDefinition(std::map<Key, int>& lines, const Key& key, const std::string& what, const std::string& path,
    size_t index, std::string& error)
{
    const auto [known, added] = lines.emplace(key, int(index + 1));
    if (!added)
        error = at(path, index) + what + " is defined again (first on line " + std::to_string(known->second) + ")";
    return added;
}

// Where "#define" starts the line's definition, or the line's size when it holds none.
size_t defineAt(const std::vector<std::string>& words)
{
    size_t i = 0;
    // Words before "#define" are allowed and skipped.
    while (i < words.size() && words[i] != "#define")
        ++i;
    return i;
}

// The id after the first '(' of an ASSET(id) value: decimal digits closed by ')'; 0 when it is
// not one.
uint32_t lumpIdOf(const std::string& value)
{
    // For "ASSET(42)" open is 5 and close is 8, giving 42; "ASSET()", "ASSET(4a)" and a value
    // without '(' all give 0, which checkPanDefinitions reports as a bad id.
    const size_t open = value.find('(');
    const size_t close = value.find(')', open);
    // The close - open limit allows at most nine digits.
    if (open == std::string::npos || close == std::string::npos || close == open + 1 || close - open > 10)
        return 0;
    uint64_t id = 0;
    for (size_t i = open + 1; i < close; ++i) {
        if (value[i] < '0' || value[i] > '9')
            return 0;
        id = id * 10 + uint64_t(value[i] - '0');
    }
    return id <= 0x7FFFFFFF ? uint32_t(id) : 0;
}

bool readTypes(const std::string& path, std::map<std::string, int>& typeLines, std::string& error)
{
    std::vector<std::vector<std::string>> lines;
    if (!readWordLines(path, lines)) {
        error = path + ": cannot be read";
        return false;
    }
    // Lines before the //<TYPES> marker are ignored; without the marker nothing is recorded and
    // the empty-map fault below fires.
    bool inSection = false;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::vector<std::string>& words = lines[n];
        if (!inSection) {
            inSection = !words.empty() && words[0] == "//<TYPES>";
            continue;
        }
        if (!words.empty() && words[0] == "//</TYPES>")
            break;
        const size_t define = defineAt(words);
        // Lines in the section without "#define" are skipped rather than refused.
        if (define == words.size())
            continue;
        // The name and a number must follow "#define"; any further words are ignored.
        if (words.size() < define + 3 || !CTokenizer::isNumber(words[define + 2])) {
            error = at(path, n) + kTypeForm;
            return false;
        }
        if (!recordFirstDefinition(typeLines, words[define + 1], "type " + words[define + 1], path, n, error))
            return false;
    }
    if (typeLines.empty()) {
        error = path + ": no types between the lines //<TYPES> and //</TYPES> (" + kTypeForm + ")";
        return false;
    }
    return true;
}

} // namespace

bool checkPanDefinitions(
    const std::string& definitionsPath, const std::string& typesPath, LumpDefinitionLines& lumpLines, std::string& error)
{
    std::map<std::string, int> typeLines;
    if (!readTypes(typesPath, typeLines, error))
        return false;
    // The whole file is read into memory because readLumpDefinitions parses a C string.
    std::ifstream file(definitionsPath, std::ios::binary);
    std::ostringstream text;
    if (!file || !(text << file.rdbuf()) || file.bad()) {
        error = definitionsPath + ": cannot be read";
        return false;
    }
    // The type table only lets readLumpDefinitions turn type words into kinds; it gives an unknown
    // type kind 0, so typeLines is checked separately below.
    CTypeTable types;
    types.load(typesPath.c_str());
    std::vector<LumpDefinition> lumps;
    LumpDefinitionFault fault;
    if (!readLumpDefinitions(text.str().c_str(), types, lumps, fault)) {
        // fault.line is one-based, while at() takes a zero-based index.
        error = at(definitionsPath, size_t(fault.line - 1)) + fault.what;
        return false;
    }
    // The output is cleared only once both files have parsed. On a later fault it keeps the lumps
    // recorded up to that point.
    lumpLines.clear();
    for (const LumpDefinition& lump : lumps) {
        const size_t n = size_t(lump.line - 1);
        // The checks run in this order for each lump, in the order readLumpDefinitions returns
        // them, and the first fault found is the one reported.
        if (lumpIdOf(lump.value) == 0) {
            error = at(definitionsPath, n) + "the lump id in " + lump.value + " must be a number from 1";
            return false;
        }
        if (!typeLines.contains(lump.type)) {
            error = at(definitionsPath, n) + "type " + lump.type + " is not defined in " + typesPath;
            return false;
        }
        // Duplicates are detected by numeric id, so "ASSET(7)" and "ASSET(007)" collide.
        if (!recordFirstDefinition(lumpLines, lump.id, "lump " + std::to_string(lump.id), definitionsPath, n, error))
            return false;
    }
    if (lumpLines.empty()) {
        error = definitionsPath + ": no lumps, so no archive (" + kLumpDefinitionForm + ")";
        return false;
    }
    return true;
}
