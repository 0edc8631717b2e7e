// CPrefsNode: one node of a preference store's tree: a key (section), a value, a comment, the
// root or a deleted key. A node owns its children, keeps them in file order and finds them by
// name through an index beside them, so a key with many children answers as fast as one with few.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CPrefsNode {
public:
    enum Kind { KindValue = 1, KindComment = 2, KindKey = 3, KindRoot = 4, KindDeletedKey = 5 };
    using Children = std::vector<std::unique_ptr<CPrefsNode>>;

    CPrefsNode(int kind, std::string name, CPrefsNode* parent = nullptr);
    ~CPrefsNode();
    // The index holds places among the children, and the children hold their parent: a node is
    // neither copied nor moved.
    CPrefsNode(const CPrefsNode&) = delete;
    CPrefsNode& operator=(const CPrefsNode&) = delete;

    int kind() const { return m_kind; }
    bool isKey() const { return m_kind == KindKey || m_kind == KindRoot; }
    bool hasChildKeys() const;
    // The children in file order; they change only through the operations below.
    const Children& children() const { return m_children; }

    // The first value, respectively the key, of that name; names compare with the ASCII letters
    // folded to one case unless exactCase is set (encoded names are Base64, where case matters:
    // then the values whose names differ in case only are walked). A key holds at most one key of
    // a name: addKey returns the one it has.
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

    const std::string name;
    std::string value;
    std::string comment;
    CPrefsNode* const parent;

private:
    struct NameIndex;

    NameIndex& nameIndex();
    // The first value of that name ignoring case, through the index.
    CPrefsNode* firstValueIgnoringCase(const std::string& valueName) const;
    // From first, the first value of the names that differ in case only whose name is valueName
    // when exactCase is set; first itself otherwise.
    static CPrefsNode* exactly(CPrefsNode* first, const std::string& valueName, bool exactCase);

    int m_kind;
    Children m_children;
    std::unique_ptr<NameIndex> m_index; // made with the first value or key among the children
    CPrefsNode* m_nextOfName = nullptr;  // a value: the next value of its parent whose name differs in case only
};
