// The preference tree's lookups by name against their definition, a walk over the children in file
// order (the first value, respectively live key, whose name is equal with the ASCII letters folded
// to one case, or equal byte for byte), through random runs of every change a key's children see:
// values set in both ways, keys added, deleted and added again, comments.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/PrefsNode.h"

namespace {

bool sameIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (folded(a[i]) != folded(b[i]))
            return false;
    return true;
}

const CPrefsNode* firstByWalk(const CPrefsNode& key, const std::string& name, bool wantKey, bool exactCase)
{
    for (const auto& child : key.children()) {
        const bool kindFits = wantKey ? child->isKey() : child->kind() == CPrefsNode::KindValue;
        if (kindFits && (exactCase ? child->name == name : sameIgnoringAsciiCase(child->name, name)))
            return child.get();
    }
    return nullptr;
}

// Names that differ in case only, letters of Windows-1252 that are no ASCII letters (a-umlaut
// and A-umlaut, which stay apart), and enough other names that the index grows and collides.
std::vector<std::string> probeNames()
{
    std::vector<std::string> names = { "a", "A", "ab", "aB", "Ab", "AB", "\xe4", "\xc4", "x\xe4Y", "X\xc4y", "[", "{" };
    for (int i = 0; i < 30; ++i)
        names.push_back((i % 2 ? "Name" : "nAME") + std::to_string(i / 2));
    return names;
}

void expectLookupsAsWalked(const CPrefsNode& key, const std::vector<std::string>& names, const std::string& step)
{
    bool anyKey = false;
    for (const auto& child : key.children())
        anyKey = anyKey || child->isKey();
    EXPECT_EQ(key.hasChildKeys(), anyKey) << step;
    for (const std::string& name : names) {
        EXPECT_EQ(key.findValue(name), firstByWalk(key, name, false, false)) << step << " value " << name;
        EXPECT_EQ(key.findValue(name, true), firstByWalk(key, name, false, true)) << step << " exact value " << name;
        EXPECT_EQ(key.findKey(name), firstByWalk(key, name, true, false)) << step << " key " << name;
    }
}

TEST(PrefsNodeTest, LookupsFindWhatAWalkOverTheChildrenFinds)
{
    const std::vector<std::string> names = probeNames();
    std::mt19937 random(58);
    auto anyName = [&] { return names[random() % names.size()]; };
    CPrefsNode root(CPrefsNode::KindRoot, "Root");
    // The kind and name of each child the runs made, in order: children are only ever appended.
    std::vector<std::pair<int, std::string>> made;
    for (int step = 0; step < 600; ++step) {
        const std::string name = anyName();
        const size_t before = root.children().size();
        switch (random() % 6) {
        case 0:
        case 1:
            root.setValue(name, std::to_string(step), random() % 2 == 0);
            break;
        case 2:
            root.addKey(name);
            break;
        case 3:
            root.addComment("; " + name);
            break;
        case 4:
            // A key inside a key: its own index, and its parent's when it is deleted.
            root.addKey(name)->addKey(anyName())->setValue(anyName(), "deep");
            break;
        default:
            if (CPrefsNode* key = root.findKey(name)) {
                key->markDeleted();
                EXPECT_EQ(key->kind(), CPrefsNode::KindDeletedKey);
                EXPECT_TRUE(key->children().empty());
            }
            break;
        }
        for (size_t i = before; i < root.children().size(); ++i)
            made.emplace_back(root.children()[i]->kind(), root.children()[i]->name);
        expectLookupsAsWalked(root, names, "step " + std::to_string(step));
        if (testing::Test::HasFailure())
            return;
    }
    ASSERT_EQ(root.children().size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        const int kind = root.children()[i]->kind();
        EXPECT_TRUE(kind == made[i].first || (made[i].first == CPrefsNode::KindKey && kind == CPrefsNode::KindDeletedKey)) << i;
        EXPECT_EQ(root.children()[i]->name, made[i].second) << i;
    }
    for (const auto& child : root.children())
        if (child->isKey())
            expectLookupsAsWalked(*child, names, "inner key " + child->name);
}

TEST(PrefsNodeTest, ManyKeysDeletedAndAddedAgainAreFoundByName)
{
    // Enough keys that the index grows to thousands of slots and deleting moves entries back.
    constexpr int kNames = 3000;
    std::mt19937 random(7);
    CPrefsNode root(CPrefsNode::KindRoot, "Root");
    std::vector<CPrefsNode*> live(kNames, nullptr);
    for (int step = 0; step < 40000; ++step) {
        const int i = int(random() % kNames);
        const std::string name = (random() % 2 ? "Level" : "LEVEL") + std::to_string(i);
        if (live[i] && random() % 2) {
            live[i]->markDeleted();
            live[i] = nullptr;
        } else {
            CPrefsNode* key = root.addKey(name);
            EXPECT_TRUE(live[i] == nullptr || live[i] == key) << name;
            live[i] = key;
        }
    }
    for (int i = 0; i < kNames; ++i)
        ASSERT_EQ(root.findKey("level" + std::to_string(i)), live[i]) << i;
}

}
