// The types file (IDS.DEF). Tokens come from the tokenizer with "/", "<", ">" and "#" added to
// the word characters, so that the section reads
//
//   //<TYPES>
//   #define IMAGE 1
//   #define STR 0x8
//   //</TYPES>
//
// Everything before "//<TYPES>" and after "//</TYPES>" is ignored, as is any token in the section
// other than "#define". A value must be decimal digits or "0x" and hexadecimal digits.
#include "assets/TypeTable.h"

#include <memory>

#include "assets/AssetErrors.h"
#include "foundation/FileStream.h"
#include "foundation/LastError.h"
#include "foundation/Tokenizer.h"

namespace {
// Types files are hand-written text; anything larger is not one.
constexpr unsigned kMaxTypesSize = 64u << 20;
const char* const kTypeWordChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/<>#";
}

CTypeTable::~CTypeTable()
{
    clear();
}

void CTypeTable::clear()
{
    m_kinds.clear();
}

uint32_t CTypeTable::kindOf(const std::string& name) const
{
    const auto position = m_kinds.find(name);
    return position == m_kinds.end() ? 0 : position->second;
}

bool CTypeTable::load(const char* path)
{
    std::unique_ptr<PFileStream> file(openFile(path, PFileStream::ModeRead));
    if (!file) {
        setLastErrorCode(MEDIAERR_NO_TYPE_FILE);
        return false;
    }
    const unsigned size = file->size();
    if (size > kMaxTypesSize) {
        setLastErrorCode(MEDIAERR_TYPE_FILE_CORRUPT);
        return true;
    }
    std::string text(size, '\0');
    if (size > 0 && file->read(text.data(), size) != size) {
        setLastErrorCode(MEDIAERR_TYPE_FILE_CORRUPT);
        return true;
    }
    parse(text.c_str());
    return true;
}

void CTypeTable::parse(const char* text)
{
    CTokenizer tokens;
    tokens.setWordChars(kTypeWordChars);
    tokens.setText(text);
    tokens.skipTo("//<TYPES>");
    for (std::string token = tokens.nextToken(); !token.empty() && token != "//</TYPES>"; token = tokens.nextToken()) {
        if (token != "#define")
            continue;
        const std::string name = tokens.nextToken();
        const std::string value = tokens.nextToken();
        if (!CTokenizer::isNumber(value)) {
            setLastErrorCode(MEDIAERR_TYPE_FILE_CORRUPT);
            return;
        }
        m_kinds[name] = static_cast<uint32_t>(CTokenizer::toInt(value));
    }
}
