// The loose-file lump source and its definitions file.
//
// ASSETS.DEF is text split at blanks, tabs, CRs and LFs. Tokens outside definitions are skipped,
// so the file may be a C header with other content. A definition is the token sequence
//
//   #define NAME SOMETHING(<id>) // TYPE PATH
//   #define NAME SOMETHING(<id>) // STR "inline text"
//
// The id is the decimal number right after the first '(' and must not be 0. TYPE goes through
// the type table (unknown: kind 0). For the STR kind, a double-quoted text on the rest of the
// TYPE's line is the lump itself (plus a terminating zero); the words of that text are then met
// as ordinary tokens and skipped. Otherwise PATH names a file; a path without a drive is stored
// under the current directory.
#include "assets/FileLumpSource.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "assets/AssetErrors.h"
#include "assets/LumpKind.h"
#include "foundation/FileStream.h"
#include "foundation/FileSystem.h"
#include "foundation/LastError.h"
#include "foundation/Logger.h"

namespace {

// Definitions files are hand-written text; anything larger is not one.
constexpr unsigned kMaxDefinitionsSize = 64u << 20;

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Walks the whitespace-separated tokens of a zero-terminated text, remembering where each ended.
class DefinitionTokens {
public:
    explicit DefinitionTokens(const char* text)
        : m_text(text)
    {
    }

    // The next token, empty at the end of the text.
    std::string next()
    {
        while (m_text[m_pos] != '\0' && isSeparator(m_text[m_pos]))
            ++m_pos;
        const size_t start = m_pos;
        while (m_text[m_pos] != '\0' && !isSeparator(m_text[m_pos]))
            ++m_pos;
        return std::string(m_text + start, m_pos - start);
    }

    // After a token: the inline text in double quotes on the rest of its line. Returns 1 with the
    // text, 0 when the line holds no quote, -1 when a quote opens and does not close.
    int quotedTextOnLine(std::string& text) const
    {
        const char ending = m_text[m_pos];
        if (ending == '\0' || ending == '\n' || ending == '\r')
            return 0;
        const char* open = nullptr;
        for (const char* p = m_text + m_pos + 1; *p != '\0' && *p != '\n' && *p != '\r'; ++p) {
            if (*p != '"')
                continue;
            if (!open) {
                open = p;
                continue;
            }
            text.assign(open + 1, p);
            return 1;
        }
        return open ? -1 : 0;
    }

private:
    const char* m_text;
    size_t m_pos = 0;
};

// The number after the first '(' read like atoi, saturating instead of overflowing.
uint32_t idOfValue(const std::string& value)
{
    const size_t open = value.find('(');
    size_t i = open + 1;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    int64_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = std::min<int64_t>(number * 10 + (value[i] - '0'), static_cast<int64_t>(INT_MAX) + 1);
    number = negative ? -number : std::min<int64_t>(number, INT_MAX);
    return static_cast<uint32_t>(static_cast<int32_t>(number));
}

// The file name and extension of a path, as the runtime's path splitting gives them.
std::string fileNameOf(const std::string& path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

CFileLumpSource::~CFileLumpSource()
{
    types.clear();
    entries.clear();
    names.clear();
}

bool CFileLumpSource::load(const char* definitionsPath, const char* typesPath)
{
    if (!types.load(typesPath))
        return false;
    return parseDefinitions(definitionsPath);
}

std::string CFileLumpSource::storedPath(const std::string& path) const
{
    const bool hasDrive = path.size() >= 2 && path[1] == ':';
    if (hasDrive)
        return path;
    return std::string(getCurrentDirectory()) + "\\" + path;
}

bool CFileLumpSource::parseDefinitions(const char* path)
{
    if (types.count() == 0) {
        setLastErrorCode(MEDIAERR_NO_LUMP_TYPES);
        return false;
    }
    std::unique_ptr<PFileStream> file(openFile(path, PFileStream::ModeRead));
    if (!file) {
        setLastErrorCode(MEDIAERR_NO_RESOURCE_MAP);
        return false;
    }
    const unsigned size = file->size();
    if (size > kMaxDefinitionsSize) {
        setLastErrorCode(MEDIAERR_RESOURCE_MAP_CORRUPT);
        return false;
    }
    std::string text(size, '\0');
    if (size > 0 && file->read(text.data(), size) != size) {
        setLastErrorCode(MEDIAERR_RESOURCE_MAP_CORRUPT);
        return false;
    }
    if (!parseText(text.c_str())) {
        setLastErrorCode(MEDIAERR_RESOURCE_MAP_CORRUPT);
        return false;
    }
    return true;
}

bool CFileLumpSource::parseText(const char* text)
{
    DefinitionTokens tokens(text);
    const uint32_t strKind = static_cast<uint32_t>(mapLumpKind(LUMP_STR, true));
    for (std::string token = tokens.next(); !token.empty(); token = tokens.next()) {
        if (token != "#define")
            continue;
        const std::string name = tokens.next();
        if (name.empty())
            return false;
        const std::string value = tokens.next();
        if (value.find('(') == std::string::npos)
            return false;
        const uint32_t id = idOfValue(value);
        if (id == 0)
            return false;
        names[id] = name;
        if (tokens.next() != "//")
            return false;
        const std::string type = tokens.next();
        if (type.empty())
            return false;
        const uint32_t kind = types.kindOf(type);
        if (kind == strKind) {
            std::string inlineText;
            const int found = tokens.quotedTextOnLine(inlineText);
            if (found < 0)
                return false;
            if (found > 0) {
                entries[id] = Entry{inlineText, kind, true, 0};
                continue;
            }
        }
        const std::string filePath = tokens.next();
        if (filePath.empty())
            return false;
        entries[id] = Entry{storedPath(filePath), kind, false, 0};
    }
    return true;
}

void CFileLumpSource::addLump(uint32_t id, uint32_t kind, const char* path)
{
    entries[id] = Entry{path ? path : "", kind, false, 0};
}

uint32_t CFileLumpSource::findId(const char* name)
{
    if (!name)
        return 0;
    for (const auto& [id, entry] : entries) {
        if (fileNameOf(entry.text) == name)
            return id;
    }
    return 0;
}

uint32_t CFileLumpSource::lumpSize(uint32_t id)
{
    const auto position = entries.find(id);
    if (position == entries.end())
        return 0;
    Entry& entry = position->second;
    if (entry.isInline)
        return static_cast<uint32_t>(entry.text.size() + 1);
    std::unique_ptr<PFileStream> file(openFile(entry.text.c_str(), PFileStream::ModeRead));
    entry.knownSize = file ? file->size() : 0;
    return entry.knownSize;
}

bool CFileLumpSource::readLump(uint32_t id, uint8_t* buffer, uint32_t* kindOut)
{
    const auto position = entries.find(id);
    if (position == entries.end())
        return false;
    const Entry& entry = position->second;
    *kindOut = entry.kind;
    if (entry.isInline) {
        std::memcpy(buffer, entry.text.c_str(), entry.text.size() + 1);
        return true;
    }
    if (showAssetLoads())
        getLogger()->trace("Loading lump \"%s\"", entry.text.c_str());
    std::unique_ptr<PFileStream> file(openFile(entry.text.c_str(), PFileStream::ModeRead));
    if (!file)
        return false;
    const unsigned size = file->size();
    if (size != entry.knownSize || file->read(buffer, size) != size)
        return false;
    countBytesRead(size);
    applyLoadDelay(size);
    return true;
}

PFileStream* CFileLumpSource::openStream(uint32_t id, uint32_t* kindOut)
{
    const auto position = entries.find(id);
    if (position == entries.end())
        return nullptr;
    const Entry& entry = position->second;
    *kindOut = entry.kind;
    if (entry.isInline)
        return nullptr;
    PFileStream* file = openFile(entry.text.c_str(), PFileStream::ModeRead);
    if (file && file->size() != entry.knownSize) {
        delete file;
        return nullptr;
    }
    return file;
}

void CFileLumpSource::endStream(PFileStream* stream, CLump*)
{
    delete stream;
}

const char* CFileLumpSource::lumpName(uint32_t id)
{
    const auto position = names.find(id);
    return position == names.end() ? nullptr : position->second.c_str();
}
