// The tree of a preference store and how it is written. Writing, for each child in order:
//   comment                      "<text>"                   never indented
//   value                        "<indent><name>=<value>"
//   key at the top without keys  "[<name>]", then its children unindented (a flat section)
//   any other key                "<indent>[<name>", its children one level deeper, "<indent>]"
// with two blanks of indentation per level. A value of the root that follows a flat section
// would read back inside that section, so such values are written before the first key.
//
// A key's name indexes hold, for each name ignoring case, the first value child of that name and
// the live key child. Values whose names differ in case only (encoded names are compared byte for
// byte) follow the first in a chain, in file order. Values are only ever appended and are freed
// only all together, so the first value of a name stays the first; a key leaves the index when it
// is deleted.
#include "foundation/PrefsNode.h"

#include <algorithm>

#include "foundation/PrefsNameIndex.h"

namespace {

bool isFlatSection(const CPrefsNode& child, int depth)
{
    return depth == 0 && child.isKey() && !child.hasChildKeys();
}

void writeChild(const CPrefsNode& child, std::string& text, int depth)
{
    std::string indent(size_t(depth) * 2, ' ');
    switch (child.kind()) {
    case CPrefsNode::KindComment:
        text += child.comment + "\n";
        break;
    case CPrefsNode::KindValue:
        text += indent + child.name + "=" + child.value + "\n";
        break;
    case CPrefsNode::KindKey:
    case CPrefsNode::KindRoot:
        if (isFlatSection(child, depth)) {
            text += "[" + child.name + "]\n";
            child.write(text, 0);
        } else {
            text += indent + "[" + child.name + "\n";
            child.write(text, depth + 1);
            text += indent + "]\n";
        }
        break;
    default:
        break; // deleted keys are not written
    }
}

}

struct CPrefsNode::NameIndex {
    PrefsNameIndex value;
    PrefsNameIndex key;
};

CPrefsNode::CPrefsNode(int nodeKind, std::string nodeName, CPrefsNode* nodeParent)
    : name(std::move(nodeName))
    , parent(nodeParent)
    , m_kind(nodeKind)
{
}

CPrefsNode::~CPrefsNode() = default;

CPrefsNode::NameIndex& CPrefsNode::nameIndex()
{
    if (!m_index)
        m_index = std::make_unique<NameIndex>();
    return *m_index;
}

bool CPrefsNode::hasChildKeys() const
{
    return m_index && !m_index->key.empty();
}

CPrefsNode* CPrefsNode::findValue(const std::string& valueName, bool exactCase) const
{
    return exactly(firstValueIgnoringCase(valueName), valueName, exactCase);
}

CPrefsNode* CPrefsNode::firstValueIgnoringCase(const std::string& valueName) const
{
    return m_index ? m_index->value.find(valueName, m_children) : nullptr;
}

CPrefsNode* CPrefsNode::exactly(CPrefsNode* first, const std::string& valueName, bool exactCase)
{
    CPrefsNode* value = first;
    while (exactCase && value && value->name != valueName)
        value = value->m_nextOfName;
    return value;
}

CPrefsNode* CPrefsNode::findKey(const std::string& keyName) const
{
    return m_index ? m_index->key.find(keyName, m_children) : nullptr;
}

void CPrefsNode::setValue(const std::string& valueName, const std::string& valueText, bool exactCase)
{
    CPrefsNode* first = firstValueIgnoringCase(valueName);
    if (CPrefsNode* existing = exactly(first, valueName, exactCase)) {
        existing->value = valueText;
        return;
    }
    CPrefsNode* added = m_children.emplace_back(std::make_unique<CPrefsNode>(KindValue, valueName)).get();
    added->value = valueText;
    if (!first) {
        nameIndex().value.insert(m_children.size() - 1, m_children);
        return;
    }
    CPrefsNode* last = first;
    while (last->m_nextOfName)
        last = last->m_nextOfName;
    last->m_nextOfName = added;
}

CPrefsNode* CPrefsNode::addKey(const std::string& keyName)
{
    if (CPrefsNode* existing = findKey(keyName))
        return existing;
    CPrefsNode* added = m_children.emplace_back(std::make_unique<CPrefsNode>(KindKey, keyName, this)).get();
    nameIndex().key.insert(m_children.size() - 1, m_children);
    return added;
}

void CPrefsNode::addComment(const std::string& text)
{
    m_children.push_back(std::make_unique<CPrefsNode>(KindComment, std::string()));
    m_children.back()->comment = text;
}

void CPrefsNode::markDeleted()
{
    if (parent && parent->m_index)
        parent->m_index->key.erase(this, parent->m_children);
    m_index.reset();
    m_children.clear();
    m_kind = KindDeletedKey;
}

void CPrefsNode::write(std::string& text, int depth) const
{
    if (m_kind == KindRoot) {
        // Root values behind a flat section move in front of the first key.
        std::vector<bool> hoisted(m_children.size(), false);
        size_t firstKey = m_children.size();
        bool afterFlat = false;
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (m_children[i]->isKey()) {
                firstKey = std::min(firstKey, i);
                afterFlat = isFlatSection(*m_children[i], depth);
            } else if (m_children[i]->kind() == KindValue)
                hoisted[i] = afterFlat;
        }
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (i == firstKey)
                for (size_t j = i; j < m_children.size(); ++j)
                    if (hoisted[j])
                        writeChild(*m_children[j], text, depth);
            if (!hoisted[i])
                writeChild(*m_children[i], text, depth);
        }
        return;
    }
    for (const auto& child : m_children)
        writeChild(*child, text, depth);
}

size_t CPrefsNode::measure(int depth) const
{
    size_t size = 0;
    for (const auto& child : m_children) {
        size_t indent = size_t(depth) * 2;
        switch (child->kind()) {
        case KindComment:
            size += child->comment.size() + 10;
            break;
        case KindValue:
            size += indent + child->name.size() + child->value.size() + 10;
            break;
        case KindKey:
        case KindRoot:
            if (isFlatSection(*child, depth))
                size += child->name.size() + 10 + child->measure(0);
            else
                size += 2 * (indent + 2) + child->name.size() + 20 + child->measure(depth + 1);
            break;
        default:
            break;
        }
    }
    return size;
}
