// A class's own refs by name (findMethodRef, findMemberRef, findStaticRef, and findMethodWithCode
// for the starts by name): every lookup gives the ref that a walk of the class's refs from 1 finds
// first (an own ref of the type whose name string equals the name as a C string, and for
// findMethodWithCode one whose code index is not 0), checked against that walk over random classes
// full of duplicate names, names sharing a prefix, names cut by a zero byte, Method refs with and
// without code, and refs of other types and of other classes before the match; and a class of
// 10^5 refs, whose every name is found.
#include "support/ClassFiles.h"

#include "vm/ClassTable.h"
#include "vm/VeskoClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The walk the lookups stand for, with the string-index report it would make for a bad name;
// withCode passes over refs whose code index is 0.
int walkedRef(const CVeskoClass& cls, int32_t type, const char* name, std::vector<int>& badNames, bool withCode = false)
{
    for (int i = 1; i <= cls.RefCount; ++i) {
        const RefEntry& ref = cls.refs[size_t(i)];
        if (ref.type != type || ref.classI != 1 || (withCode && ref.dataI == 0))
            continue;
        const char* text = cls.stringAt(ref.nameI);
        if (!text)
            badNames.push_back(ref.nameI);
        else if (std::strcmp(text, name) == 0)
            return i;
    }
    return 0;
}

int indexedRef(CVeskoClass& cls, int32_t type, const char* name)
{
    switch (type) {
    case REF_METHOD:
        return cls.findMethodRef(name);
    case REF_MEMBER:
        return cls.findMemberRef(name);
    default:
        return cls.findStaticRef(name);
    }
}

// The names of the random classes, as the assembler writes them, and as C strings: some share a
// prefix, some differ only in case, one is empty, two are cut short by a zero byte.
struct PoolName {
    const char* written;
    const char* text;
};
const PoolName POOL[] = {
    { "a", "a" },
    { "ab", "ab" },
    { "abc", "abc" },
    { "A", "A" },
    { "AB", "AB" },
    { "", "" },
    { "ab\\0c", "ab" },
    { "abc\\0", "abc" },
    { "run()V", "run()V" },
    { "run(I)V", "run(I)V" },
    { "count", "count" },
};
// Names no ref of a random class has.
const char* const ABSENT[] = { "abcd", "b", "Count", "run()", "run()VV", "a\x01" };

// A random class: string 1 its name, then every pool name at least once (some twice, at other
// string indexes), a Class ref of another class, and refs of every type, each of this class or of
// the other, named by a random string; an own Method ref has one of the class's two code entries
// or none.
std::string randomClass(const std::string& name, std::mt19937& random, int refs)
{
    std::string text = ".class " + name + "\n.string \"Other\"\n";
    std::vector<int> strings { 1, 2 };
    int count = 2;
    for (const PoolName& pooled : POOL) {
        for (int copies = 1 + int(random() % 2); copies > 0; --copies) {
            text += ".string \"" + std::string(pooled.written) + "\"\n";
            strings.push_back(++count);
        }
    }
    // Ref 2: the other class.
    text += ".ref 2 0 0 2 0 0 0\n";
    for (int i = 0; i < refs; ++i) {
        const int type = 1 + int(random() % 5);
        const int classI = type >= REF_METHOD && random() % 3 == 0 ? 2 : 1;
        const int nameI = strings[random() % strings.size()];
        const int dataI = type == REF_METHOD && classI == 1 ? int(random() % 3) : 0;
        text += ".ref " + std::to_string(type) + " 0 " + std::to_string(classI) + " " + std::to_string(nameI) + " 0 "
            + std::to_string(dataI) + " 0\n";
    }
    return text + ".inherit code1()V\n.inherit code2()V\n";
}

TEST(OwnRefIndex, EveryLookupFindsTheRefTheWalkFindsFirst)
{
    ClassFiles files;
    std::mt19937 random(20261215);
    const int32_t types[] = { REF_METHOD, REF_MEMBER, REF_STATICVAR };
    for (int c = 0; c < 160; ++c) {
        const std::string name = "Random" + std::to_string(c);
        const int refs = c < 150 ? 1 + c : 2000;
        CVeskoClass* cls = classOfHandle(files.loadText(randomClass(name, random, refs), name.c_str()));
        ASSERT_NE(cls, nullptr) << name;
        std::vector<const char*> names;
        for (const PoolName& pooled : POOL)
            names.push_back(pooled.text);
        names.insert(names.end(), std::begin(ABSENT), std::end(ABSENT));
        names.push_back(name.c_str());
        for (int32_t type : types) {
            for (const char* looked : names) {
                std::vector<int> badNames;
                EXPECT_EQ(indexedRef(*cls, type, looked), walkedRef(*cls, type, looked, badNames))
                    << name << " type " << type << " '" << looked << "'";
                EXPECT_EQ(badNames, std::vector<int> {}) << name;
            }
        }
        for (const char* looked : names) {
            std::vector<int> badNames;
            EXPECT_EQ(cls->findMethodWithCode(looked), walkedRef(*cls, REF_METHOD, looked, badNames, true))
                << name << " with code '" << looked << "'";
        }
    }
    EXPECT_EQ(files.errors(), std::vector<std::string> {});
}

TEST(OwnRefIndex, ANullNameFindsNothing)
{
    ClassFiles files;
    CVeskoClass* cls = classOfHandle(files.loadText(".class Plain\n.method go()V\n  return\n", "Plain"));
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->findMethodRef(nullptr), 0);
    EXPECT_EQ(cls->findMethodWithCode(nullptr), 0);
    EXPECT_EQ(cls->findMethodRef("go()V"), 2);
}

// The walk would report a ref whose name index names no string; the loader refuses every class
// that has one, so a loaded class's lookups never meet one.
TEST(OwnRefIndex, AClassWithARefNamedByNoStringIsNotLoaded)
{
    for (int type : { REF_METHOD, REF_MEMBER, REF_STATICVAR }) {
        ClassFiles files;
        const std::string text = ".class Bad\n.ref " + std::to_string(type) + " 0 1 9 0 0 0\n";
        EXPECT_EQ(files.loadText(text, "Bad"), 0) << type;
        EXPECT_EQ(files.firstError(), "String index 9 out of range (1..1)\n") << type;
    }
}

// Behind its members, statics and methods, the class has a Method ref without code for each of
// further names, and after all of those a method of the name.
TEST(OwnRefIndex, AClassOfTenToTheFiveRefsFindsEachByName)
{
    constexpr int EACH = 33333;
    std::string text = ".class Wide\n";
    for (int i = 0; i < EACH; ++i)
        text += ".member m" + std::to_string(i) + " INT32 0\n.static s" + std::to_string(i) + " INT32 0\n.inherit f"
            + std::to_string(i) + "()V\n";
    for (int i = 0; i < EACH; ++i)
        text += ".ref method g" + std::to_string(i) + "()V\n";
    for (int i = 0; i < EACH; ++i)
        text += ".inherit g" + std::to_string(i) + "()V\n";
    ClassFiles files;
    CVeskoClass* cls = classOfHandle(files.loadText(text, "Wide"));
    ASSERT_NE(cls, nullptr);
    ASSERT_EQ(cls->RefCount, 1 + 5 * EACH);
    int wrong = 0;
    for (int i = 0; i < EACH; ++i) {
        const int first = 2 + 3 * i;
        const std::string method = "f" + std::to_string(i) + "()V";
        const std::string late = "g" + std::to_string(i) + "()V";
        wrong += cls->findMemberRef(("m" + std::to_string(i)).c_str()) != first;
        wrong += cls->findStaticRef(("s" + std::to_string(i)).c_str()) != first + 1;
        wrong += cls->findMethodRef(method.c_str()) != first + 2;
        wrong += cls->findMethodWithCode(method.c_str()) != first + 2;
        wrong += cls->findMethodRef(late.c_str()) != 2 + 3 * EACH + i;
        wrong += cls->findMethodWithCode(late.c_str()) != 2 + 4 * EACH + i;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(cls->findMemberRef("s0"), 0);
    EXPECT_EQ(cls->findMethodWithCode("g()V"), 0);
}

} // namespace
