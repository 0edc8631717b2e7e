// CPrefsNode: one node of a preference store's tree: a key (section), a value, a comment, the
// root or a deleted key. A node owns its children.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CPrefsNode {
public:
    enum Kind { KindValue = 1, KindComment = 2, KindKey = 3, KindRoot = 4, KindDeletedKey = 5 };

    CPrefsNode(int kind, std::string name, CPrefsNode* parent = nullptr);

    bool isKey() const { return kind == KindKey || kind == KindRoot; }
    bool hasChildKeys() const;

    // The first value, respectively key, of that name; names compare ignoring case unless
    // exactCase is set (encoded names are Base64, where case matters).
    CPrefsNode* findValue(const std::string& valueName, bool exactCase = false) const;
    CPrefsNode* findKey(const std::string& keyName) const;
    void setValue(const std::string& valueName, const std::string& valueText, bool exactCase = false);
    CPrefsNode* addKey(const std::string& keyName);
    void addComment(const std::string& text);
    // Turns this key into a deleted key: its children are freed, it is skipped from now on.
    void markDeleted();

    // The text of the node's children in the file format with LF line ends; depth 0 is the top.
    void write(std::string& text, int depth) const;
    // A size that the text of write does not exceed, measured per line.
    size_t measure(int depth) const;

    int kind;
    std::string name;
    std::string value;
    std::string comment;
    std::vector<std::unique_ptr<CPrefsNode>> children;
    CPrefsNode* parent;
};
