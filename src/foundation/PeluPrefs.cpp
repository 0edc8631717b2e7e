// The preference store. File format (text, lines end in CR LF, CR or LF; written with CR LF):
//   a=1              a value of the enclosing section (blanks around name and value dropped)
//   [General]        flat section: the values up to the next section header belong to it
//   [Outer           block section: runs to a line "]", may hold further block sections
//     [Inner
//       x=1
//     ]
//   ]
//   ; text           comment; so is any other line without "=", and an empty line
// Encoded stores keep names as Base64 (engine alphabet) and values as "%08x" of the CRC-32
// (start 0) of the Base64 text, followed by that text.
#include "foundation/PeluPrefs.h"

#include "foundation/AtomicFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Base64.h"
#include "foundation/CodecConstants.h"
#include "foundation/Crc32.h"
#include "foundation/FileStream.h"
#include "foundation/LastError.h"
#include "foundation/PathMapping.h"
#include "foundation/PrefsNode.h"

namespace {

// File name given to stores opened from memory; they are never written, since m_memory is set
// along with it.
constexpr const char kMemoryName[] = "$memory$";
// UTF-8 byte-order mark: a text that starts with it has it removed before parsing and put back in
// front by save.
constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";
// Longest key path in characters, counted as "/" plus the name for each key below the root; both
// the parser and makeKey refuse anything longer.
constexpr size_t kMaxKeyPath = 1039;
// Deepest nesting of keys that the parser accepts and that makeKey creates.
constexpr int kMaxDepth = 256;
// Cap on an encoded name or value, so its Base64 text, four bytes for each three, still fits the
// int sizes handed to the codec.
constexpr size_t kMaxEncodedInput = 64u << 20;
// A file above this size counts as unreadable and is refused before its text is allocated.
constexpr uint64_t kMaxFileSize = 256u << 20;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isPathSeparator(char c) { return c == ':' || c == '/' || c == '\\'; }

// Drops spaces and tabs at both ends; an all-blank range gives an empty string.
std::string trimmed(const char* begin, const char* end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    return std::string(begin, end);
}

// Splits a text into lines and parses them into a tree.
class PrefsParser {
public:
    // m_text is held by reference, so the text must outlive the parser; parseText keeps its local
    // string alive for the whole parse.
    explicit PrefsParser(const std::string& text)
        : m_text(text)
    {
    }

    // Reads lines into node until its section ends. depth is 0 at the root, -1 inside a flat
    // section and n inside n nested block sections; level counts nesting against kMaxDepth, and
    // pathLength sums "/" and name per level as makeKey does.
    int parse(CPrefsNode* node, int depth, int level, size_t pathLength)
    {
        std::string line;
        while (nextLine(line)) {
            const char* p = line.c_str();
            while (isBlank(*p))
                ++p;
            // Any ']' on the line makes a header flat, and any '=' makes it a value line instead:
            // "[a=1" is a value named "[a" with value "1".
            bool hasClose = strchr(p, ']') != nullptr;
            bool hasEquals = strchr(p, '=') != nullptr;
            if (*p == '[' && !hasEquals) {
                bool flat = hasClose;
                // A flat header inside a block, or any header inside a flat section, ends the
                // current section. The line is kept and each level returns until one that takes it
                // reads it again, so "[A" then "[B]" closes A and opens B at the top.
                if ((flat && depth != 0) || (!flat && depth == -1)) {
                    m_pending = true; // hand the header back to the level that owns it
                    return CPeluPrefs::PrefsOk;
                }
                // Leading brackets are skipped and the name runs to the next bracket: "[General]"
                // gives "General", while "[]" gives an empty name, which is refused.
                const char* nameStart = p + strspn(p, "[]");
                std::string name(nameStart, strcspn(nameStart, "[]"));
                if (name.empty() || level >= kMaxDepth || pathLength + 1 + name.size() > kMaxKeyPath)
                    return CPeluPrefs::PrefsCannotRead;
                // addKey returns an existing key whose name matches ignoring case, so a repeated
                // header adds to the earlier key.
                CPrefsNode* key = node->addKey(name);
                // Any error below becomes PrefsSectionError at every enclosing level; only an
                // error met at the root itself reaches the caller as PrefsCannotRead.
                if (parse(key, flat ? -1 : depth + 1, level + 1, pathLength + 1 + name.size()) != CPeluPrefs::PrefsOk)
                    return CPeluPrefs::PrefsSectionError;
                continue;
            }
            // "]" alone or followed by a blank closes a block; at the root or in a flat section it
            // is a stray close. "]x" is no close.
            if (*p == ']' && (p[1] == '\0' || isBlank(p[1])))
                return depth >= 1 ? CPeluPrefs::PrefsOk : CPeluPrefs::PrefsCannotRead;
            if (*p != ';' && hasEquals) {
                // Leading '=' characters are skipped, the name ends at the next '=' and the value
                // is the rest, both trimmed: " a = b=c" gives name "a" and value "b=c".
                const char* nameStart = p + strspn(p, "=");
                const char* equals = strchr(nameStart, '=');
                const char* nameEnd = equals ? equals : nameStart + strlen(nameStart);
                const char* valueStart = equals ? equals + 1 : nameEnd;
                node->setValue(trimmed(nameStart, nameEnd), trimmed(valueStart, valueStart + strlen(valueStart)));
                continue;
            }
            // The line is kept without its leading blanks; an empty line becomes an empty comment.
            node->addComment(p);
        }
        // Text that ends inside block sections closes them without error.
        return CPeluPrefs::PrefsOk;
    }

private:
    // Gives the next line, or the last one again when a header was handed back. CR LF is one
    // break, a lone CR or LF is one: "a\r\n\r\nb" yields "a", "", "b". A final break adds no empty
    // line.
    bool nextLine(std::string& line)
    {
        if (m_pending) {
            m_pending = false;
            line = m_lastLine;
            return true;
        }
        if (m_position >= m_text.size())
            return false;
        size_t end = m_text.find_first_of("\r\n", m_position);
        if (end == std::string::npos)
            end = m_text.size();
        m_lastLine = m_text.substr(m_position, end - m_position);
        m_position = end;
        if (m_position < m_text.size())
            m_position += m_text.compare(m_position, 2, "\r\n") == 0 ? 2 : 1;
        line = m_lastLine;
        return true;
    }

    const std::string& m_text;
    size_t m_position = 0;
    std::string m_lastLine;
    bool m_pending = false;
};

// Parts of a key path; false when the path is too long.
bool splitKeyPath(const char* path, bool forCreation, bool& fromRoot, std::vector<std::string>& parts)
{
    // A null path gives no parts and no root start, so callers use the current key.
    fromRoot = false;
    parts.clear();
    if (!path)
        return true;
    if (strlen(path) > kMaxKeyPath)
        return false;
    // A leading separator starts at the root; for creation a leading '[' does too and is skipped,
    // so "[a" names top-level key "a". Empty parts vanish: "a//b" gives "a" and "b".
    fromRoot = isPathSeparator(path[0]) || (forCreation && path[0] == '[');
    const char* p = path + (forCreation && path[0] == '[' ? 1 : 0);
    while (*p) {
        size_t length = 0;
        while (p[length] && !isPathSeparator(p[length]))
            ++length;
        if (length)
            parts.emplace_back(p, length);
        p += length;
        if (*p)
            ++p;
    }
    return true;
}

// Whether a text would read back as the same key name, value name or value.
bool isStorableKeyName(const std::string& name)
{
    // Brackets, '=' and line breaks would read back as header or value syntax.
    return !name.empty() && name.find_first_of("[]=\r\n") == std::string::npos;
}

bool isStorableValueName(const std::string& name)
{
    // The name must come back unchanged from "name=value" after trimming: no outer blanks, no '=',
    // and no start that the parser takes as comment, header or close.
    return !name.empty() && name.find_first_of("=\r\n") == std::string::npos && !isBlank(name.front()) && !isBlank(name.back())
        && name[0] != ';' && name[0] != '[' && !(name[0] == ']' && (name.size() == 1 || isBlank(name[1])));
}

bool isStorableValue(const std::string& value)
{
    // Read lines break at CR or LF, and a file's text ends at its first zero byte.
    return value.find_first_of("\r\n") == std::string::npos && value.find('\0') == std::string::npos;
}

// Follows the parser's choice for a line: after leading blanks, ';' always makes a comment;
// otherwise no bracket at the start and no '=' anywhere. Text with line breaks is refused.
bool readsBackAsComment(const char* text)
{
    while (isBlank(*text))
        ++text;
    if (strpbrk(text, "\r\n"))
        return false;
    if (*text == ';')
        return true;
    return *text != '[' && *text != ']' && !strchr(text, '=');
}

std::string encodeText(const std::string& text)
{
    // Room for the whole Base64 output, four characters per started three bytes: five bytes need
    // 8.
    std::string encoded(4 * ((text.size() + 2) / 3), '\0');
    // The engine alphabet is set only around this call and reset with null afterwards.
    setBase64Alphabet(ENGINE_BASE64_ALPHABET);
    int length = base64Encode(reinterpret_cast<const unsigned char*>(text.data()), int(text.size()), encoded.data(), int(encoded.size()));
    setBase64Alphabet(nullptr);
    // A negative length from the encoder leaves an empty text.
    encoded.resize(size_t(length > 0 ? length : 0));
    return encoded;
}

std::string decodeText(const std::string& encoded)
{
    // Base64 decoding never grows the text, so the encoded length is room enough.
    std::string decoded(encoded.size(), '\0');
    setBase64Alphabet(ENGINE_BASE64_ALPHABET);
    int length = base64Decode(encoded.data(), int(encoded.size()), reinterpret_cast<unsigned char*>(decoded.data()), int(decoded.size()));
    setBase64Alphabet(nullptr);
    decoded.resize(size_t(length > 0 ? length : 0));
    return decoded;
}

std::string checkDigits(const std::string& encoded)
{
    char digits[9];
    // Eight lowercase hex digits and the terminator fill the nine bytes.
    snprintf(digits, sizeof digits, "%08x", crc32Update(0, reinterpret_cast<const unsigned char*>(encoded.data()), int(encoded.size())));
    return digits;
}

// The tree's writer ends lines with "\n" only; each gets a CR in front for the file.
std::string withCrLf(const std::string& text)
{
    std::string converted;
    converted.reserve(text.size() + text.size() / 16 + 4);
    for (char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

// One buffer shared by every store: the pointer currentKeyPath returns holds until the next call
// on any store. enumBuffer works the same for enumNext.
std::string& keyPathBuffer()
{
    static std::string buffer;
    return buffer;
}

std::string& enumBuffer()
{
    static std::string buffer;
    return buffer;
}

}

CPeluPrefs::CPeluPrefs() = default;

// Destruction writes a changed file-backed store, as close does.
CPeluPrefs::~CPeluPrefs()
{
    closeAndSave(false);
}

int CPeluPrefs::close()
{
    return closeAndSave(false);
}

bool CPeluPrefs::isMemory()
{
    return m_memory;
}

bool CPeluPrefs::isEncoded()
{
    return m_encoded;
}

bool CPeluPrefs::setEncoded(bool encoded)
{
    m_encoded = encoded;
    return m_encoded;
}

const char* CPeluPrefs::getString(const char* keyPath, const char* name, const char* defaultValue)
{
    return getStringValue(keyPath, name, defaultValue);
}

int CPeluPrefs::getInt(const char* keyPath, const char* name, int defaultValue)
{
    return getIntValue(keyPath, name, defaultValue);
}

bool CPeluPrefs::getBool(const char* keyPath, const char* name, bool defaultValue)
{
    // Any nonzero number is true; text that does not start with a number, such as "yes", parses as
    // 0 and so is false.
    return getIntValue(keyPath, name, defaultValue ? 1 : 0) != 0;
}

bool CPeluPrefs::setString(const char* keyPath, const char* name, const char* value)
{
    return setStringValue(keyPath, name, value) == PrefsOk;
}

bool CPeluPrefs::setInt(const char* keyPath, const char* name, int value)
{
    return setIntValue(keyPath, name, value) == PrefsOk;
}

bool CPeluPrefs::setBool(const char* keyPath, const char* name, bool value)
{
    return setIntValue(keyPath, name, value ? 1 : 0) == PrefsOk;
}

int CPeluPrefs::open(const char* fileName)
{
    closeAndSave(false);
    // The empty tree exists even when the file cannot be read, so getters still work and return
    // their defaults.
    m_root = std::make_unique<CPrefsNode>(CPrefsNode::KindRoot, "Root");
    m_currentKey = m_root.get();
    m_fileName = fileName ? fileName : "";
    // Another user's link is no file of this store's: it starts empty and its save replaces it.
    std::string host;
    if (toHostPath(m_fileName.c_str(), host) && isLinkOfAnotherUser(host))
        return record(PrefsCannotRead);
    PFileStream stream;
    if (!stream.open(m_fileName.c_str(), PFileStream::ModeReadShared)) {
        // Only a missing file gives a usable empty store; any other failure keeps the file
        // from being overwritten by a store that never saw its contents.
        if (getLastErrorCode() != LASTERR_FILE_NOT_FOUND)
            m_loadError = PrefsCannotRead;
        return record(PrefsCannotRead);
    }
    struct stat info;
    // With m_loadError set, save refuses to write, so the file stays as it was.
    if (fstat(stream.osHandle()->fd, &info) != 0 || uint64_t(info.st_size) > kMaxFileSize) {
        m_loadError = PrefsCannotRead;
        return record(PrefsCannotRead);
    }
    stream.seekEnd();
    unsigned size = stream.tell();
    stream.rewind();
    std::string text(size, '\0');
    // A short read also marks the load failed, for the same reason.
    if (size && stream.read(text.data(), size) != size) {
        m_loadError = PrefsCannotRead;
        return record(PrefsCannotRead);
    }
    return parseText(std::move(text));
}

int CPeluPrefs::openMemory(const char* text, unsigned length)
{
    closeAndSave(false);
    m_root = std::make_unique<CPrefsNode>(CPrefsNode::KindRoot, "Root");
    m_currentKey = m_root.get();
    m_fileName = kMemoryName;
    m_memory = true;
    // A null text opens an empty store; length bytes are copied, so the text needs no terminator
    // and may hold zeros, which parseText cuts at.
    return parseText(text ? std::string(text, length) : std::string());
}

int CPeluPrefs::parseText(std::string text)
{
    if (text.compare(0, 3, kByteOrderMark) == 0) {
        m_byteOrderMark = true;
        // Remembered so save writes the mark back.
        text.erase(0, 3);
    }
    // The text ends at a zero byte. What follows one in a file could not be written back, so
    // such a file is read up to it and marked as not read completely.
    size_t zero = text.find('\0');
    bool cut = zero != std::string::npos;
    if (cut)
        text.resize(zero);
    int result = PrefsParser(text).parse(m_root.get(), 0, 0, 0);
    // A memory store is never written, so for it the cut is no error.
    if (result == PrefsOk && cut && !m_memory)
        result = PrefsCannotRead;
    // A failed parse keeps the tree built so far, but the load error stops save from writing it
    // over the file.
    if (result != PrefsOk)
        m_loadError = result;
    return record(result);
}

int CPeluPrefs::closeAndSave(bool force)
{
    // A changed store that is not written (its file was not read whole, or cannot be written)
    // loses its changes here: save's error 7 says so.
    const int result = m_root && !m_memory && (m_dirty || force) ? save(force) : int(PrefsOk);
    // Every member but m_encoded and m_lastError returns to its start state; the encoding choice
    // carries over to the next open.
    m_root.reset();
    m_currentKey = nullptr;
    m_enumKey = nullptr;
    m_enumCursor = 0;
    m_fileName.clear();
    m_decodeBuffer.clear();
    m_dirty = false;
    m_memory = false;
    m_byteOrderMark = false;
    m_loadError = 0;
    return record(result);
}

void CPeluPrefs::discard()
{
    // Cleared first, otherwise closeAndSave would write the changes.
    m_dirty = false;
    closeAndSave(false);
}

int CPeluPrefs::save(bool force)
{
    // Memory stores are never written, and unchanged ones only with force.
    if (!m_root || (!m_dirty && !force) || m_memory)
        return record(PrefsOk);
    std::string host;
    // A load error or a name with no host path refuses the write and leaves the file on disk as it
    // was.
    if (m_loadError || !toHostPath(m_fileName.c_str(), host))
        return record(PrefsCannotWrite);
    std::string text;
    m_root->write(text, 0);
    // On failure m_dirty stays set, so a later save or close tries again.
    if (!replaceFileAtomically(host, (m_byteOrderMark ? kByteOrderMark : "") + withCrLf(text), 0666))
        return record(PrefsCannotWrite);
    m_dirty = false;
    return record(PrefsOk);
}

bool CPeluPrefs::writeTree(PFileStream& stream)
{
    if (!m_root)
        return true;
    std::string text;
    m_root->write(text, 0);
    text = withCrLf(text);
    // No byte-order mark is written here, unlike save; an empty tree writes nothing and succeeds.
    return text.empty() || stream.write(text.data(), unsigned(text.size())) == text.size();
}

int CPeluPrefs::formatText(char* buffer, int size)
{
    // With no buffer, returns the size to provide: measure counts at least ten spare bytes per
    // line, plus one for the terminator, capped at INT_MAX.
    if (!buffer) {
        size_t needed = (m_root ? m_root->measure(0) : 0) + 1;
        return needed > size_t(INT_MAX) ? INT_MAX : int(needed);
    }
    std::string text;
    if (m_root)
        m_root->write(text, 0);
    // Appends to text already in buffer, with "\n" line ends. If size is 0 or below, or no
    // terminator lies within size, nothing is written. With size 16 and "ab" inside, up to 13
    // bytes are copied and the terminator lands at index 15 at most. size is always returned.
    size_t used = strnlen(buffer, size_t(size > 0 ? size : 0));
    if (size <= 0 || used >= size_t(size))
        return size;
    size_t room = size_t(size) - 1 - used;
    size_t length = text.size() < room ? text.size() : room;
    memcpy(buffer + used, text.data(), length);
    buffer[used + length] = '\0';
    return size;
}

CPrefsNode* CPeluPrefs::findKey(const char* path)
{
    bool fromRoot;
    std::vector<std::string> parts;
    if (!m_root || !splitKeyPath(path, false, fromRoot, parts))
        return nullptr;
    // A path from the root, or no current key, starts at the root; names match ignoring case.
    CPrefsNode* key = fromRoot || !m_currentKey ? m_root.get() : m_currentKey;
    for (const std::string& part : parts) {
        key = key->findKey(part);
        if (!key)
            return nullptr;
    }
    return key;
}

CPrefsNode* CPeluPrefs::makeKey(const char* path)
{
    bool fromRoot;
    std::vector<std::string> parts;
    if (!m_root || !splitKeyPath(path, true, fromRoot, parts))
        return nullptr;
    CPrefsNode* key = fromRoot || !m_currentKey ? m_root.get() : m_currentKey;
    // The depth and the length of the path from the root ("/" and the name of each key), which the
    // reader takes up to kMaxDepth and kMaxKeyPath: a key past them would make the file unreadable.
    int depth = 0;
    size_t pathLength = 0;
    // Climbs to the root to count the start key's depth and path length.
    for (CPrefsNode* up = key; up->parent; up = up->parent) {
        ++depth;
        pathLength += 1 + up->name.size();
    }
    // Existing keys pass without the limits; only a new key is checked. When a part fails, null is
    // returned but keys created before it stay.
    for (const std::string& part : parts) {
        CPrefsNode* child = key->findKey(part);
        if (!child) {
            if (!isStorableKeyName(part) || depth >= kMaxDepth || pathLength + 1 + part.size() > kMaxKeyPath)
                return nullptr;
            child = key->addKey(part);
        }
        key = child;
        ++depth;
        pathLength += 1 + part.size();
    }
    return key;
}

const char* CPeluPrefs::currentKeyPath()
{
    // Builds "/a/b" from the current key upward; the root gives an empty string.
    std::string& buffer = keyPathBuffer();
    buffer.clear();
    for (CPrefsNode* key = m_currentKey; key && key->parent; key = key->parent)
        buffer.insert(0, "/" + key->name);
    return buffer.c_str();
}

int CPeluPrefs::setCurrentKey(const char* path)
{
    CPrefsNode* key = findKey(path);
    if (!key)
        return record(PrefsKeyNotFound);
    m_currentKey = key;
    // The next enumNext restarts on the new current key.
    m_enumKey = nullptr;
    m_enumCursor = 0;
    return record(PrefsOk);
}

int CPeluPrefs::createKey(const char* path)
{
    return record(makeKey(path) ? PrefsOk : PrefsCannotCreateKey);
}

int CPeluPrefs::deleteKey(const char* path)
{
    CPrefsNode* key = findKey(path);
    // The root cannot be deleted and reports not found.
    if (!key || key == m_root.get())
        return record(PrefsKeyNotFound);
    auto within = [key](CPrefsNode* node) {
        for (; node; node = node->parent)
            if (node == key)
                return true;
        return false;
    };
    // Both checks run before markDeleted, which frees every key below the deleted one, so their
    // parent links could not be followed after it; the deleted key itself stays among its parent's
    // children as KindDeletedKey.
    bool currentInside = within(m_currentKey);
    if (within(m_enumKey)) {
        m_enumKey = nullptr;
        m_enumCursor = 0;
    }
    key->markDeleted();
    m_dirty = true;
    // A current key inside the deleted subtree moves to the root.
    if (currentInside)
        m_currentKey = m_root.get();
    return record(PrefsOk);
}

int CPeluPrefs::clear()
{
    // Renews only the tree and cursors; m_dirty, the file name and the load error stay as they
    // were.
    m_root = std::make_unique<CPrefsNode>(CPrefsNode::KindRoot, "Root");
    m_currentKey = m_root.get();
    m_enumKey = nullptr;
    m_enumCursor = 0;
    return record(PrefsOk);
}

const char* CPeluPrefs::getStringValue(const char* keyPath, const char* name, const char* defaultValue)
{
    // A null name finds nothing and returns the default.
    CPrefsNode* key = name ? findKey(keyPath) : nullptr;
    // Encoded stores look up the Base64 of the name byte for byte; plain stores take the first
    // value whose name matches ignoring case.
    CPrefsNode* value = key ? key->findValue(m_encoded ? encodeText(name) : std::string(name), m_encoded) : nullptr;
    if (!value) {
        record(PrefsValueNotFound);
        return defaultValue;
    }
    if (!m_encoded) {
        record(PrefsOk);
        // Points into the tree: valid until that value is set again or the store is closed.
        return value->value.c_str();
    }
    const std::string& stored = value->value;
    // The first eight characters must equal the CRC digits of the rest, hex letters in either
    // case; a stored value under eight characters fails.
    if (stored.size() < 8 || strncasecmp(stored.c_str(), checkDigits(stored.substr(8)).c_str(), 8) != 0) {
        record(PrefsCheckMismatch);
        return defaultValue;
    }
    // The decoded text lives in m_decodeBuffer until the next encoded read overwrites it.
    m_decodeBuffer = decodeText(stored.substr(8));
    record(PrefsOk);
    return m_decodeBuffer.c_str();
}

int CPeluPrefs::getIntValue(const char* keyPath, const char* name, int defaultValue)
{
    // The default travels as text, so a missing value parses back to it.
    std::string defaultText = std::to_string(defaultValue);
    const char* text = getStringValue(keyPath, name, defaultText.c_str());
    long long number = strtoll(text, nullptr, 10);
    // Clamped to int: "5000000000" gives INT_MAX, "12x" gives 12, "abc" gives 0.
    return int(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
}

int CPeluPrefs::setStringValue(const char* keyPath, const char* name, const char* value)
{
    if (!name || !value || (m_encoded && (strlen(name) > kMaxEncodedInput || strlen(value) > kMaxEncodedInput)))
        return record(PrefsCannotCreateKey);
    std::string storedName = name, storedValue = value;
    if (m_encoded) {
        storedName = encodeText(name);
        std::string encodedValue = encodeText(value);
        storedValue = checkDigits(encodedValue) + encodedValue;
    }
    // A name or value that the file would give back as something else is refused.
    if (!isStorableValueName(storedName) || !isStorableValue(storedValue))
        return record(PrefsCannotCreateKey);
    // A null key path writes to the current key, or to the root when there is none; a given path
    // creates missing keys. With no store open there is no root and this fails.
    CPrefsNode* key = keyPath ? makeKey(keyPath) : (m_currentKey ? m_currentKey : makeKey(""));
    if (!key)
        return record(PrefsCannotCreateKey);
    // Plain stores replace the first value matching ignoring case; encoded stores match byte for
    // byte and otherwise append.
    key->setValue(storedName, storedValue, m_encoded);
    m_dirty = true;
    return record(PrefsOk);
}

int CPeluPrefs::setIntValue(const char* keyPath, const char* name, int value)
{
    return setStringValue(keyPath, name, std::to_string(value).c_str());
}

const char* CPeluPrefs::beginEnum(const char* path)
{
    // A null or empty path enumerates the current key.
    CPrefsNode* key = path && path[0] ? findKey(path) : m_currentKey;
    if (!key) {
        record(PrefsKeyNotFound);
        return nullptr;
    }
    m_enumKey = key;
    m_enumCursor = 0;
    return enumNext();
}

const char* CPeluPrefs::enumNext()
{
    // Without beginEnum, the walk starts on the current key.
    if (!m_enumKey) {
        if (!m_currentKey) {
            record(PrefsNoMoreEntries);
            return nullptr;
        }
        m_enumKey = m_currentKey;
        m_enumCursor = 0;
    }
    // A deleted key is no entry any more: the walk passes it.
    const CPrefsNode::Children& children = m_enumKey->children();
    // The cursor is an index into children, which are only appended and where deleted keys keep
    // their place, so it stays valid across changes made during the walk.
    while (m_enumCursor < children.size() && children[m_enumCursor]->kind() == CPrefsNode::KindDeletedKey)
        ++m_enumCursor;
    if (m_enumCursor >= children.size()) {
        record(PrefsNoMoreEntries);
        return nullptr;
    }
    const CPrefsNode& child = *children[m_enumCursor++];
    std::string& buffer = enumBuffer();
    // Keys come back as "[name" without a closing bracket, values as "name=value" in stored form,
    // so encoded stores give Base64, and comments as their text.
    switch (child.kind()) {
    case CPrefsNode::KindKey:
    case CPrefsNode::KindRoot:
        buffer = "[" + child.name;
        break;
    case CPrefsNode::KindValue:
        buffer = child.name + "=" + child.value;
        break;
    default: // a comment
        buffer = child.comment;
        break;
    }
    record(PrefsOk);
    return buffer.c_str();
}

int CPeluPrefs::addComment(const char* keyPath, const char* text)
{
    // Unlike setting a value, adding a comment never creates its key; a null path means the
    // current key.
    CPrefsNode* key = keyPath ? findKey(keyPath) : m_currentKey;
    if (!key)
        return record(PrefsKeyNotFound);
    if (text && !readsBackAsComment(text))
        return record(PrefsCannotCreateKey);
    // Null text adds an empty comment, which is written as an empty line.
    key->addComment(text ? text : "");
    return record(PrefsOk);
}
