// The tree of a preference store and how it is written. Writing, for each child in order:
//   comment                      "<text>"                   never indented
//   value                        "<indent><name>=<value>"
//   key at the top without keys  "[<name>]", then its children unindented (a flat section)
//   any other key                "<indent>[<name>", its children one level deeper, "<indent>]"
// with two blanks of indentation per level. A value of the root that follows a flat section
// would read back inside that section, so such values are written before the first key.
#include "foundation/PrefsNode.h"

#include <algorithm>
#include <strings.h>

namespace {

bool sameName(const std::string& a, const std::string& b, bool exactCase)
{
    return exactCase ? a == b : strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool isFlatSection(const CPrefsNode& child, int depth)
{
    return depth == 0 && child.isKey() && !child.hasChildKeys();
}

void writeChild(const CPrefsNode& child, std::string& text, int depth)
{
    std::string indent(size_t(depth) * 2, ' ');
    switch (child.kind) {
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

CPrefsNode::CPrefsNode(int nodeKind, std::string nodeName, CPrefsNode* nodeParent)
    : kind(nodeKind)
    , name(std::move(nodeName))
    , parent(nodeParent)
{
}

bool CPrefsNode::hasChildKeys() const
{
    for (const auto& child : children)
        if (child->isKey())
            return true;
    return false;
}

CPrefsNode* CPrefsNode::findValue(const std::string& valueName, bool exactCase) const
{
    for (const auto& child : children)
        if (child->kind == KindValue && sameName(child->name, valueName, exactCase))
            return child.get();
    return nullptr;
}

CPrefsNode* CPrefsNode::findKey(const std::string& keyName) const
{
    for (const auto& child : children)
        if (child->isKey() && sameName(child->name, keyName, false))
            return child.get();
    return nullptr;
}

void CPrefsNode::setValue(const std::string& valueName, const std::string& valueText, bool exactCase)
{
    if (CPrefsNode* existing = findValue(valueName, exactCase)) {
        existing->value = valueText;
        return;
    }
    children.push_back(std::make_unique<CPrefsNode>(KindValue, valueName));
    children.back()->value = valueText;
}

CPrefsNode* CPrefsNode::addKey(const std::string& keyName)
{
    if (CPrefsNode* existing = findKey(keyName))
        return existing;
    children.push_back(std::make_unique<CPrefsNode>(KindKey, keyName, this));
    return children.back().get();
}

void CPrefsNode::addComment(const std::string& text)
{
    children.push_back(std::make_unique<CPrefsNode>(KindComment, std::string()));
    children.back()->comment = text;
}

void CPrefsNode::markDeleted()
{
    children.clear();
    kind = KindDeletedKey;
}

void CPrefsNode::write(std::string& text, int depth) const
{
    if (kind == KindRoot) {
        // Root values behind a flat section move in front of the first key.
        std::vector<bool> hoisted(children.size(), false);
        size_t firstKey = children.size();
        bool afterFlat = false;
        for (size_t i = 0; i < children.size(); ++i) {
            if (children[i]->isKey()) {
                firstKey = std::min(firstKey, i);
                afterFlat = isFlatSection(*children[i], depth);
            } else if (children[i]->kind == KindValue)
                hoisted[i] = afterFlat;
        }
        for (size_t i = 0; i < children.size(); ++i) {
            if (i == firstKey)
                for (size_t j = i; j < children.size(); ++j)
                    if (hoisted[j])
                        writeChild(*children[j], text, depth);
            if (!hoisted[i])
                writeChild(*children[i], text, depth);
        }
        return;
    }
    for (const auto& child : children)
        writeChild(*child, text, depth);
}

size_t CPrefsNode::measure(int depth) const
{
    size_t size = 0;
    for (const auto& child : children) {
        size_t indent = size_t(depth) * 2;
        switch (child->kind) {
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
