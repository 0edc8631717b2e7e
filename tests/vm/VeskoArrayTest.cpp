// Script arrays: construction and refused sizes, bounds and the out-of-bounds default, records,
// keyed maps, growth, insertion, removal, searches and random picks.
#include "support/ScriptReports.h"
#include "support/VmArrays.h"
#include "vm/HandleTable.h"
#include "vm/VeskoArray.h"
#include "vm/VeskoRandom.h"
#include "vm/VeskoStrings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <deque>
#include <functional>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// TearDown frees every array the test made; handleText gives a handle as decimal text, the form it
// takes in the VM's report messages.
class VeskoArrayTest : public testing::Test {
protected:
    void TearDown() override { freeAllArrays(); }
    std::string handleText(CVeskoArray* array) { return std::to_string(array->handle()); }
    ScriptReports reports;
};

TEST_F(VeskoArrayTest, ElementTypesAndSizes)
{
    struct Case {
        uint32_t requested;
        uint32_t stored;
        int size;
    };
    // Each type asks for a 1..2 array; most are stored as asked, but both hex-coded requests are
    // stored as the same value, and a record type of three fields takes 12 bytes per element.
    const Case cases[] = {
        { VESKO_BYTE, VESKO_BYTE, 1 },
        { VESKO_CHAR, VESKO_CHAR, 1 },
        { VESKO_INT32, VESKO_INT32, 4 },
        { VESKO_FLOAT, VESKO_FLOAT, 4 },
        { VESKO_OBJECT, VESKO_OBJECT, 4 },
        { VESKO_ANY, VESKO_ANY, 4 },
        { VESKO_STRING, VESKO_STRING, 4 },
        { 0x10105, 0x10005, 4 },
        { 0x105, 0x10005, 4 },
        { veskoStructType(3), veskoStructType(3), 12 },
    };
    for (const Case& c : cases) {
        CVeskoArray* array = CVeskoArray::create(c.requested, 1, 2);
        ASSERT_NE(array, nullptr) << std::hex << c.requested;
        EXPECT_EQ(array->type(), c.stored);
        EXPECT_EQ(array->elementSize(), c.size);
        // Every handle given out here lies in 4000001..4999998.
        EXPECT_GE(array->handle(), 4000001u);
        EXPECT_LE(array->handle(), 4999998u);
    }
    EXPECT_THAT(reports.errors(), IsEmpty());

    // Each refused type returns null with exactly one report naming it in eight hex digits, and
    // adds no entry to the handle table.
    for (uint32_t refused : { 0u, 1u, 2u, 3u, 6u, 11u, 13u, uint32_t(VESKO_STRUCT) }) {
        reports.clear();
        int live = vmArrayTable.liveCount();
        EXPECT_EQ(CVeskoArray::create(refused, 1, 2), nullptr);
        char expected[64];
        std::snprintf(expected, sizeof expected, "Illegal array type 0x%08x", refused);
        EXPECT_THAT(reports.errors(), ElementsAre(expected));
        EXPECT_EQ(vmArrayTable.liveCount(), live);
    }
}

TEST_F(VeskoArrayTest, HugeAndInvertedBoundsAreRefusedWithoutAllocating)
{
    int live = vmArrayTable.liveCount();
    int pooled = vmArrayPool.liveCount();
    struct Case {
        int32_t lo, hi;
    };
    // INT32_MIN..INT32_MAX has 2^32 elements and 1..INT32_MAX over two billion; 0..100000000 is
    // 100000001 four-byte elements, about 400 million bytes. Each yields null and one "too large"
    // report.
    for (Case c : { Case { INT32_MIN, INT32_MAX }, Case { 1, INT32_MAX }, Case { 0, 100000000 } }) {
        reports.clear();
        EXPECT_EQ(CVeskoArray::create(VESKO_INT32, c.lo, c.hi), nullptr);
        EXPECT_EQ(reports.errors().size(), 1u);
        EXPECT_THAT(reports.errors().front(), testing::HasSubstr("is too large"));
    }
    reports.clear();
    // Sizes that are large only as products are refused too: 100000 by 100000 INT32 elements, and
    // 300000 records of 255 fields; neither the table nor the pool gains an entry.
    EXPECT_EQ(CVeskoArray::create(VESKO_INT32, 1, 100000, 1, 100000), nullptr);
    EXPECT_EQ(CVeskoArray::create(veskoStructType(255), 1, 300000), nullptr);
    EXPECT_EQ(reports.errors().size(), 2u);
    EXPECT_EQ(vmArrayTable.liveCount(), live);
    EXPECT_EQ(vmArrayPool.liveCount(), pooled);

    // hi < lo is an empty array lo..lo - 1.
    reports.clear();
    // hi below lo yields lo..lo - 1 however far below it is: 5, -100 becomes 5..4, with no element
    // storage at all.
    CVeskoArray* empty = CVeskoArray::create(VESKO_INT32, 5, -100);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->lo(), 5);
    EXPECT_EQ(empty->hi(), 4);
    EXPECT_EQ(empty->elementCount(), 0);
    EXPECT_EQ(empty->elements(), nullptr);
    // Rows 3..1 are empty, so the grid has no elements even with four columns.
    CVeskoArray* flat = CVeskoArray::create(VESKO_INT32, 3, 1, 1, 4);
    EXPECT_EQ(flat->elementCount(), 0);
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, OutOfBoundsDefault)
{
    CVeskoArray* array = makeIntArray(1, { 1, 2, 3 });
    std::string h = handleText(array);
    // Without a default, an out-of-bounds read returns 0 and reports, and an out-of-bounds write
    // reports and writes nothing.
    EXPECT_EQ(array->get(0), 0u);
    array->set(4, 9);
    EXPECT_THAT(reports.errors(),
        ElementsAre("Get " + h + "[0] out of bounds dimmed[1..3]", "Set " + h + "[4] out of bounds dimmed[1..3]"));

    reports.clear();
    // Once a default is set, out-of-bounds reads return it and out-of-bounds writes are dropped,
    // both without a report.
    array->setOutOfBoundsDefault(7);
    EXPECT_EQ(array->get(0), 7u);
    EXPECT_EQ(array->get(4), 7u);
    array->set(4, 9);
    EXPECT_THAT(elementsOf(array), ElementsAre(1, 2, 3));
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, BytesReadZeroExtendedByIndexSignExtendedByKey)
{
    CVeskoArray* bytes = CVeskoArray::create(VESKO_BYTE, 1, 0);
    // Setting an absent string key appends an element, here index 1 of the empty 1..0 array.
    bytes->setByStrKey("Key", 0xFF);
    EXPECT_EQ(bytes->get(1), 255u);
    // Read by index, the byte 0xFF comes back as 255; read by key, as 0xFFFFFFFF. Key lookup
    // ignores case: "Key", "kEY" and "KEY" all match.
    EXPECT_EQ(bytes->getByStrKey("kEY"), 0xFFFFFFFFu);
    EXPECT_EQ(bytes->getByStrKey("missing"), 0u);
    bytes->setOutOfBoundsDefault(42);
    // A missing key reads as the out-of-bounds default: 0 before one is set, 42 after.
    EXPECT_EQ(bytes->getByStrKey("missing"), 42u);
    EXPECT_EQ(bytes->findStrKey("KEY"), 1);
    EXPECT_EQ(bytes->findStrKey("other"), VESKO_MISSING_KEY);
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, IntKeys)
{
    CVeskoArray* map = CVeskoArray::create(VESKO_INT32, 1, 0);
    // Each new key appends an element, so -5 takes index 1 and 1000 index 2; setting -5 again
    // overwrites index 1, and hi stays 2.
    map->setByIntKey(-5, 50);
    map->setByIntKey(1000, 60);
    map->setByIntKey(-5, 55);
    EXPECT_EQ(map->hi(), 2);
    EXPECT_EQ(map->getByIntKey(-5), 55u);
    EXPECT_EQ(map->findIntKey(1000), 2);
    // Deleting by key takes the keyed element, writes the default in its place and drops the key.
    // The lower of the two arguments is the key.
    EXPECT_EQ(map->deleteIndex(1000, 2000), 60u);
    EXPECT_EQ(map->findIntKey(1000), VESKO_MISSING_KEY);
    EXPECT_EQ(map->get(2), 0u);
    // With the key gone the same call finds nothing and returns 0.
    EXPECT_EQ(map->deleteIndex(1000, 1000), 0u);
    // removeIntKey returns whether the key was there.
    EXPECT_FALSE(map->removeIntKey(1000));
    EXPECT_TRUE(map->removeIntKey(-5));
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, StructRecords)
{
    CVeskoArray* records = CVeskoArray::create(veskoStructType(3), 1, 2);
    EXPECT_EQ(records->fieldCount(), 3);
    const uint32_t* second = records->record(2);
    // Records lie back to back: record 2 starts one record, 3 fields of 4 bytes or 12 bytes, after
    // the start of the elements.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(second), records->elements() + 12);
    // One-field-wide reads of wider records report.
    EXPECT_EQ(records->get(1), 0u);
    EXPECT_THAT(reports.errors(), ElementsAre("Array " + handleText(records) + " data size (12) is illegal"));
    reports.clear();
    // An out-of-bounds record read returns the shared vmZeroRecord and reports once; after
    // setOutOfBoundsDefault, even with 0, the same read is silent, so it is the set flag that
    // matters, not the value.
    EXPECT_EQ(records->record(3), vmZeroRecord);
    EXPECT_EQ(reports.errors().size(), 1u);
    records->setOutOfBoundsDefault(0);
    reports.clear();
    EXPECT_EQ(records->record(3), vmZeroRecord);
    EXPECT_THAT(reports.errors(), IsEmpty());

    auto fill = [](void* record, uint32_t a, uint32_t b, uint32_t c) {
        uint32_t* fields = static_cast<uint32_t*>(record);
        fields[0] = a;
        fields[1] = b;
        fields[2] = c;
    };
    // insertUpper and insertLower return the new record to fill: 7,8,9 goes to index 3 and 1,2,3
    // to new index 0, lowering lo.
    fill(records->insertUpper(0), 7, 8, 9);
    fill(records->insertLower(0), 1, 2, 3);
    EXPECT_EQ(records->lo(), 0);
    const uint32_t wanted[3] = { 7, 8, 9 };
    // findRecord matches all three fields and returns the index, 3; after both removals it returns
    // 0.
    EXPECT_EQ(records->findRecord(wanted), 3);
    // Removals hand the record over in vmDeletedRecord.
    records->deleteUpper();
    EXPECT_THAT(std::vector<uint32_t>(vmDeletedRecord, vmDeletedRecord + 3), ElementsAre(7, 8, 9));
    records->deleteLower();
    EXPECT_THAT(std::vector<uint32_t>(vmDeletedRecord, vmDeletedRecord + 3), ElementsAre(1, 2, 3));
    EXPECT_EQ(records->findRecord(wanted), 0);
    // A record inserted into space that held an old one starts zeroed.
    const uint32_t* fresh = static_cast<const uint32_t*>(records->insertUpper(0));
    EXPECT_THAT(std::vector<uint32_t>(fresh, fresh + 3), ElementsAre(0, 0, 0));
}

TEST_F(VeskoArrayTest, GrowthAtBothEnds)
{
    CVeskoArray* array = makeIntArray(1, { 10, 20, 30 });
    // insertLower puts the value before lo and lowers lo by one, so 1..3 becomes 0..3.
    array->insertLower(5);
    EXPECT_EQ(array->lo(), 0);
    EXPECT_EQ(array->get(0), 5u);
    array->insertUpper(40);
    EXPECT_THAT(elementsOf(array), ElementsAre(5, 10, 20, 30, 40));
    for (int i = 0; i < 500; ++i)
        array->insertUpper(static_cast<uint32_t>(i));
    // Five elements at 0..4 plus 500 appends give hi 504, and the earlier elements keep their
    // places.
    EXPECT_EQ(array->hi(), 504);
    EXPECT_EQ(array->get(504), 499u);
    EXPECT_EQ(array->get(2), 20u);

    CVeskoArray* list = makeIntArray(1, { 1, 2, 3 });
    // insertBefore(2, 9) shifts 2 and 3 up one place; insertAfter past hi appends, and
    // insertBefore below lo prepends.
    list->insertBefore(2, 9);
    EXPECT_THAT(elementsOf(list), ElementsAre(1, 9, 2, 3));
    list->insertAfter(100, 8);
    EXPECT_THAT(elementsOf(list), ElementsAre(1, 9, 2, 3, 8));
    list->insertBefore(-100, 7);
    EXPECT_THAT(elementsOf(list), ElementsAre(7, 1, 9, 2, 3, 8));

    CVeskoArray* empty = CVeskoArray::create(VESKO_INT32, 1, 0);
    // On an empty 1..0 array insertAfter(50) puts the element at 1 and keeps lo.
    empty->insertAfter(50, 4);
    EXPECT_EQ(empty->lo(), 1);
    EXPECT_THAT(elementsOf(empty), ElementsAre(4));
    EXPECT_THAT(reports.errors(), IsEmpty());
}

// What a growing array must hold: its values in order from lo.
struct GrowthModel {
    // Index of the first value; insertLower lowers it, while deleteLower and insertBefore leave it
    // where it is.
    int32_t lo;
    std::deque<uint32_t> values;
};

// The values of a 1-D array lo..hi: elements, or the first field of each record.
std::deque<uint32_t> valuesOf(CVeskoArray* array)
{
    std::deque<uint32_t> values;
    // The counter is int64 so that i <= hi ends even when hi is INT32_MAX.
    for (int64_t i = array->lo(); i <= array->hi(); ++i) {
        auto index = static_cast<int32_t>(i);
        // A record array gives its first field, which fillRecord sets to the step value.
        values.push_back(array->fieldCount() > 0 ? array->record(index)[0] : array->get(index));
    }
    return values;
}

// Records of three fields hold v, 2v, 3v.
void fillRecord(void* record, uint32_t v)
{
    // The second and third fields, 2v and 3v, let the tests check after all steps that every
    // record moved whole.
    auto* fields = static_cast<uint32_t*>(record);
    fields[0] = v;
    fields[1] = 2 * v;
    fields[2] = 3 * v;
}

TEST_F(VeskoArrayTest, AppendsAtEitherEndKeepContentsAndBoundsAcrossGrowths)
{
    struct Case {
        const char* what;
        uint32_t type;
        // One append (and maybe a removal) at step i, done to the array and to the model.
        std::function<void(CVeskoArray*, GrowthModel&, uint32_t)> step;
    };
    using Step = void (*)(CVeskoArray*, GrowthModel&, uint32_t);
    // upper and lower are plain function pointers so that the cases below can capture and combine
    // them.
    const Step upper = [](CVeskoArray* a, GrowthModel& m, uint32_t v) {
        a->insertUpper(v);
        m.values.push_back(v);
    };
    // insertLower lowers lo, so the model lowers its lo too.
    const Step lower = [](CVeskoArray* a, GrowthModel& m, uint32_t v) {
        a->insertLower(v);
        m.values.push_front(v);
        --m.lo;
    };
    // In "each end in turn" odd v appends and even v prepends; in "runs at each end" v / 150 % 2
    // is 0 for 1..149 and 1 for 150..299, so runs of about 150 alternate, starting at the lower
    // end.
    const Case cases[] = {
        { "upper end", VESKO_INT32, upper },
        { "lower end", VESKO_INT32, lower },
        { "each end in turn", VESKO_INT32, [&](CVeskoArray* a, GrowthModel& m, uint32_t v) { (v % 2 ? upper : lower)(a, m, v); } },
        // Runs long enough to use up one end's spare room while the other end grew.
        { "runs at each end", VESKO_INT32,
            [&](CVeskoArray* a, GrowthModel& m, uint32_t v) { (v / 150 % 2 ? upper : lower)(a, m, v); } },
        // Removals at the lower end leave spare room there, holding old elements.
        { "bytes, upper end, removals at the lower", VESKO_BYTE,
            [](CVeskoArray* a, GrowthModel& m, uint32_t v) {
                // A byte keeps only v & 0xFF, so the model does the same; every third step (v % 3
                // == 2) removes the lowest element, which keeps lo, so the model's lo stays.
                a->insertUpper(v & 0xFF);
                m.values.push_back(v & 0xFF);
                if (v % 3 == 2) {
                    EXPECT_EQ(a->deleteLower(), m.values.front());
                    m.values.pop_front();
                }
            } },
        { "before lo", VESKO_INT32,
            [](CVeskoArray* a, GrowthModel& m, uint32_t v) {
                // insertBefore(lo) prepends without changing lo and renumbers the rest upward, so
                // unlike insertLower the model's lo stays.
                a->insertBefore(a->lo(), v);
                m.values.push_front(v);
            } },
        { "after hi, removals at the upper end", VESKO_INT32,
            [](CVeskoArray* a, GrowthModel& m, uint32_t v) {
                a->insertAfter(a->hi(), v);
                m.values.push_back(v);
                // Every fourth step (v % 4 == 3) removes the element just appended.
                if (v % 4 == 3) {
                    EXPECT_EQ(a->deleteUpper(), m.values.back());
                    m.values.pop_back();
                }
            } },
        { "arrays before lo", VESKO_INT32,
            [](CVeskoArray* a, GrowthModel& m, uint32_t v) {
                CVeskoArray* source = makeIntArray(1, { v, v + 1, v + 2 });
                // The three source elements go in before lo with lo unchanged; freeing the source
                // right after checks that the target holds its own copies.
                a->insertArray(a->lo(), source->handle());
                freeArray(source->handle());
                m.values.insert(m.values.begin(), { v, v + 1, v + 2 });
            } },
        { "records at each end in runs", veskoStructType(3),
            [](CVeskoArray* a, GrowthModel& m, uint32_t v) {
                // v / 120 % 2 switches ends every 120 steps, starting at the lower end for steps
                // 1..119.
                if (v / 120 % 2) {
                    fillRecord(a->insertUpper(0), v);
                    m.values.push_back(v);
                } else {
                    fillRecord(a->insertLower(0), v);
                    m.values.push_front(v);
                    --m.lo;
                }
            } },
    };
    // 700 steps pass several growth points of either end (101, 152, 228, 343, 515 places...).
    constexpr uint32_t STEPS = 700;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both the array and the model start as 5..6 holding two zeros.
        CVeskoArray* array = CVeskoArray::create(c.type, 5, 6);
        GrowthModel model { 5, { 0, 0 } };
        for (uint32_t v = 1; v <= STEPS; ++v) {
            c.step(array, model, v);
            ASSERT_EQ(array->lo(), model.lo) << "step " << v;
            // hi is compared as int64 so that lo + size - 1 cannot overflow.
            ASSERT_EQ(int64_t(array->hi()), int64_t(model.lo) + int64_t(model.values.size()) - 1) << "step " << v;
            ASSERT_EQ(valuesOf(array), model.values) << "step " << v;
        }
        if (array->fieldCount() > 0)
            for (int64_t i = array->lo(); i <= array->hi(); ++i) {
                const uint32_t* record = array->record(static_cast<int32_t>(i));
                ASSERT_EQ(record[1], 2 * record[0]);
                ASSERT_EQ(record[2], 3 * record[0]);
            }
    }
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, StringsGrowCharacterByCharacterAndByRuns)
{
    struct Case {
        const char* what;
        std::function<void(CVeskoArray*, std::string&, int)> step;
    };
    const Case cases[] = {
        { "insertUpper",
            [](CVeskoArray* s, std::string& text, int i) {
                // Each step adds one character at the top; on a string insertUpper puts it before
                // the terminator.
                s->insertUpper(uint32_t('a' + i % 26));
                text += char('a' + i % 26);
            } },
        { "runs of 0 to 6",
            [](CVeskoArray* s, std::string& text, int i) {
                // i % 7 gives runs of 0 to 6 characters, an empty run included.
                s->appendRepeated(uint8_t('a' + i % 26), i % 7);
                text.append(size_t(i % 7), char('a' + i % 26));
            } },
        { "appended strings, removals in between",
            [](CVeskoArray* s, std::string& text, int i) {
                std::string piece(size_t(i % 5), char('A' + i % 26));
                stringAppend(s->handle(), CVeskoArray::create(piece.c_str())->handle());
                text += piece;
                // Every third step removes the last character; the empty check keeps the model
                // from popping an empty string.
                if (i % 3 == 0 && !text.empty()) {
                    s->deleteUpper();
                    text.pop_back();
                }
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CVeskoArray* string = CVeskoArray::create("xy");
        std::string text = "xy";
        for (int i = 0; i < 600; ++i) {
            c.step(string, text, i);
            ASSERT_EQ(string->lo(), 1);
            // charsOf includes the terminator, so the model is compared with '\0' added.
            ASSERT_EQ(charsOf(string), text + '\0') << "step " << i;
        }
    }
    EXPECT_THAT(reports.errors(), IsEmpty());
}

// Appends at one end and removals at the other (a queue): the room the removals leave is given
// back when the array grows, so the storage stays in proportion to the length.
TEST_F(VeskoArrayTest, AQueueKeepsItsStorageInProportionToItsLength)
{
    CVeskoArray* queue = makeIntArray(1, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    for (uint32_t v = 11; v < 20000; ++v) {
        queue->insertUpper(v);
        ASSERT_EQ(queue->deleteLower(), v - 10);
        // Ten elements live at any time; over 19989 steps the spare room at both ends plus the
        // elements must stay within 10 + 4 * ARRAY_GROWTH_SLACK.
        ASSERT_LE(queue->frontSlack() + queue->elementCount() + queue->backSlack(), 10 + 4 * ARRAY_GROWTH_SLACK)
            << v;
    }
    // deleteLower keeps lo at 1, so after the last step (v = 19999) indexes 1..10 hold
    // 19990..19999.
    EXPECT_EQ(queue->get(1), 19990u);
    EXPECT_EQ(queue->hi(), 10);
}

// reserve moves the elements inside the block whichever way the front spare room changes, and
// keeps every element and record (ASan sees any move past the block).
TEST_F(VeskoArrayTest, ReserveMovesTheElementsInsideTheirBlock)
{
    struct Case {
        int32_t front, back;
    };
    // The pairs move the front room both up and down, to 0 at either end and past the 150
    // elements.
    const Case relays[] = { { 60, 5 }, { 10, 200 }, { 0, 0 }, { 3, 0 }, { 3, 40 }, { 250, 1 }, { 0, 300 } };
    for (uint32_t type : { uint32_t(VESKO_BYTE), uint32_t(VESKO_INT32), veskoStructType(3) }) {
        CVeskoArray* array = CVeskoArray::create(type, 1, 0);
        GrowthModel model { 1, {} };
        for (uint32_t v = 1; v <= 150; ++v) {
            void* element = array->insertUpper(v);
            if (array->fieldCount() > 0)
                fillRecord(element, v);
            model.values.push_back(v);
        }
        for (const Case& relay : relays) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", reserve " << relay.front << ", " << relay.back);
            ASSERT_TRUE(array->reserve(relay.front, relay.back));
            EXPECT_EQ(array->frontSlack(), relay.front);
            EXPECT_EQ(array->backSlack(), relay.back);
            EXPECT_EQ(array->lo(), model.lo);
            EXPECT_EQ(valuesOf(array), model.values);
            // The spare places are used at once: the front ones hold what insertLower writes.
            for (int32_t k = 0; k < std::min(relay.front, 2); ++k) {
                void* element = array->insertLower(0);
                if (array->fieldCount() > 0)
                    fillRecord(element, 0);
                model.values.push_front(0);
                --model.lo;
            }
        }
        // The loop condition checks fieldCount first, so only record arrays are walked.
        for (int64_t i = array->lo(); array->fieldCount() > 0 && i <= array->hi(); ++i) {
            const uint32_t* record = array->record(static_cast<int32_t>(i));
            ASSERT_EQ(record[2], 3 * record[0]);
        }
    }
    EXPECT_THAT(reports.errors(), IsEmpty());
}

// An array without elements holds no terminator: appending to it as a string is refused, whatever
// spare room it has (the first character would go one place before lo); so is an array that is no
// string.
TEST_F(VeskoArrayTest, AppendingToAStringWithoutElementsIsRefused)
{
    struct Case {
        const char* what;
        int32_t front, back; // reserved first; -1: no storage
    };
    const Case cases[] = {
        { "no storage", -1, -1 },
        { "spare room behind only", 0, 50 },
        { "spare room at both ends", 20, 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CHAR 5..4 is empty; with a front below 0 no reserve runs, so it has no storage.
        CVeskoArray* empty = CVeskoArray::create(VESKO_CHAR, 5, 4);
        if (c.front >= 0) {
            ASSERT_TRUE(empty->reserve(c.front, c.back));
        }
        const uint32_t piece = CVeskoArray::create("yz")->handle();
        reports.clear();
        // Both the repeated append and the string append report the missing terminator once and
        // leave 5..4 as it was.
        empty->appendRepeated('x', 3);
        stringAppend(empty->handle(), piece);
        const std::string refused = "No EOS on string " + handleText(empty);
        EXPECT_THAT(reports.errors(), ElementsAre(refused, refused));
        EXPECT_EQ(empty->lo(), 5);
        EXPECT_EQ(empty->hi(), 4);
    }
    CVeskoArray* numbers = makeIntArray(1, { 7, 0 });
    reports.clear();
    // appendRepeated on an INT32 array reports that it is not a string and changes nothing.
    numbers->appendRepeated('x', 3);
    EXPECT_THAT(reports.errors(), ElementsAre("Array " + handleText(numbers) + " is not a string"));
    EXPECT_THAT(elementsOf(numbers), ElementsAre(7, 0));
}

// A string of 268,435,256 characters still takes appendRepeated, stringAppend and insertUpper
// of one character each, and grows until its elements fill the array cap exactly; only then is it
// refused. (It is made by cutting a string that fills the cap, so that its spare room is there
// already: growing a block of a quarter gigabyte costs seconds under the sanitizers.)
TEST_F(VeskoArrayTest, AStringGrowsUntilItsElementsFillTheCap)
{
    constexpr int64_t CHARACTERS = MAX_ARRAY_BYTES - 200;
    CVeskoArray* text = CVeskoArray::createString(MAX_ARRAY_BYTES - 1);
    ASSERT_NE(text, nullptr);
    // The string spans 1..MAX_ARRAY_BYTES with its terminator last; removing CHARACTERS +
    // 1..MAX_ARRAY_BYTES - 1, 199 elements, leaves CHARACTERS characters and the terminator, hi
    // CHARACTERS + 1.
    text->deleteIndex(int32_t(CHARACTERS + 1), int32_t(MAX_ARRAY_BYTES - 1));
    ASSERT_EQ(text->hi(), CHARACTERS + 1);
    // elements() counts from 0, so offset CHARACTERS - 1 is index CHARACTERS, the last character;
    // the 'L' marks where the tail check starts.
    text->elements()[CHARACTERS - 1] = 'L';
    text->appendRepeated('a', 1);
    stringAppend(text->handle(), CVeskoArray::create("b")->handle());
    // The three one-character appends bring the elements to CHARACTERS + 4, that is
    // MAX_ARRAY_BYTES - 196, with no report.
    text->insertUpper('c');
    EXPECT_THAT(reports.errors(), IsEmpty());
    int64_t appended = 0;
    // insertUpper returns null once the next element would pass the cap; 196 more fit exactly.
    while (text->insertUpper('u') != nullptr)
        ++appended;
    EXPECT_EQ(appended, 196);
    EXPECT_EQ(text->elementCount(), MAX_ARRAY_BYTES);
    const std::string tooLarge =
        "Array " + handleText(text) + " of " + std::to_string(MAX_ARRAY_BYTES + 1) + " elements is too large";
    EXPECT_THAT(reports.errors(), ElementsAre(tooLarge));
    reports.clear();
    // Each of the three growth calls is refused with the same too-large report, and insertLower
    // also returns null.
    text->appendRepeated('z', 1);
    stringAppend(text->handle(), CVeskoArray::create("z")->handle());
    EXPECT_EQ(text->insertLower('z'), nullptr);
    EXPECT_THAT(reports.errors(), ElementsAre(tooLarge, tooLarge, tooLarge));
    std::string tail;
    for (int32_t i = int32_t(CHARACTERS); i <= text->hi(); ++i)
        tail += char(text->get(i));
    // Reading from index CHARACTERS gives the 'L', the three appended characters, the 196 'u' and
    // the terminator, with nothing from the refused calls.
    EXPECT_EQ(tail, "Labc" + std::string(196, 'u') + '\0');
}

TEST_F(VeskoArrayTest, StringsKeepTheirTerminatorLast)
{
    struct Case {
        const char* start;
        std::function<void(CVeskoArray*)> change;
        std::string result;
    };
    // insertAfter past hi and insertUpper both stop before the terminator; deleteIndex(4, 4) names
    // the terminator of "abc" and removes nothing; deleteIndex(9, 1) clamps to characters 1..3 and
    // returns 'a', the value at the lowest removed index; an empty string keeps its terminator and
    // returns 0 from either end.
    const Case cases[] = {
        { "ab", [](CVeskoArray* s) { s->insertUpper('c'); }, std::string("abc", 4) },
        { "ab", [](CVeskoArray* s) { s->insertAfter(99, 'c'); }, std::string("abc", 4) },
        { "ab", [](CVeskoArray* s) { s->insertBefore(1, 'c'); }, std::string("cab", 4) },
        { "abc", [](CVeskoArray* s) { EXPECT_EQ(s->deleteUpper(), uint32_t('c')); }, std::string("ab", 3) },
        { "abc", [](CVeskoArray* s) { EXPECT_EQ(s->deleteIndex(2, 2), uint32_t('b')); }, std::string("ac", 3) },
        { "abc", [](CVeskoArray* s) { EXPECT_EQ(s->deleteIndex(4, 4), 0u); }, std::string("abc", 4) },
        { "abc", [](CVeskoArray* s) { EXPECT_EQ(s->deleteIndex(9, 1), uint32_t('a')); }, std::string("", 1) },
        { "", [](CVeskoArray* s) { EXPECT_EQ(s->deleteUpper(), 0u); }, std::string("", 1) },
        { "", [](CVeskoArray* s) { EXPECT_EQ(s->deleteLower(), 0u); }, std::string("", 1) },
    };
    for (const Case& c : cases) {
        CVeskoArray* text = CVeskoArray::create(c.start);
        c.change(text);
        EXPECT_EQ(charsOf(text), c.result) << c.start;
        EXPECT_EQ(text->lo(), 1);
    }
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, Removal)
{
    CVeskoArray* array = makeIntArray(1, { 10, 20, 30 });
    // deleteLower returns the first value and keeps lo at 1, renumbering the rest down.
    EXPECT_EQ(array->deleteLower(), 10u);
    EXPECT_EQ(array->lo(), 1);
    EXPECT_THAT(elementsOf(array), ElementsAre(20, 30));

    CVeskoArray* range = makeIntArray(1, { 1, 2, 3, 4, 5, 6 });
    struct Case {
        int32_t a, b;
        uint32_t result;
        std::vector<uint32_t> left;
    };
    // Each deletion returns the value at its lowest removed index: 5,3 removes 3..5 of 1..6 and
    // returns 3; later 2,40 clips to 2..2 of the values 2, 6 and returns 6.
    const Case cases[] = {
        { 5, 3, 3, { 1, 2, 6 } }, // either order
        { 0, 1, 1, { 2, 6 } }, // clipped to lo
        { 7, 7, 0, { 2, 6 } }, // outside: nothing
        { -3, -1, 0, { 2, 6 } },
        { 2, 40, 6, { 2 } }, // clipped to hi
    };
    for (const Case& c : cases) {
        EXPECT_EQ(range->deleteIndex(c.a, c.b), c.result) << c.a << ".." << c.b;
        EXPECT_EQ(elementsOf(range), c.left);
    }
    range->deleteUpper();
    // With nothing left deleteUpper returns 0.
    EXPECT_EQ(range->deleteUpper(), 0u);
    // An empty array has nothing between any two indexes.
    EXPECT_EQ(range->deleteIndex(-17, 0), 0u);
    EXPECT_EQ(CVeskoArray::create(VESKO_INT32, 0, -1)->deleteIndex(-17, 0), 0u);
    // On an empty array deleteLower returns the out-of-bounds default, 77, without a report.
    range->setOutOfBoundsDefault(77);
    EXPECT_EQ(range->deleteLower(), 77u);
    EXPECT_THAT(reports.errors(), IsEmpty());
}

// Bounds at the ends of the 32-bit indexes (scripts and peers choose them): an array emptied at
// INT32_MIN, where lo..lo - 1 cannot be written, starts one place higher and grows from there.
TEST_F(VeskoArrayTest, BoundsAtTheEndsOfTheIndexes)
{
    const std::function<uint32_t(CVeskoArray*)> removals[] = {
        [](CVeskoArray* a) { return a->deleteLower(); },
        [](CVeskoArray* a) { return a->deleteUpper(); },
        [](CVeskoArray* a) { return a->deleteIndex(INT32_MIN, INT32_MAX); },
    };
    for (const auto& remove : removals) {
        // One element at INT32_MIN; each removal form empties it to INT32_MIN + 1..INT32_MIN.
        CVeskoArray* array = makeIntArray(INT32_MIN, { 7 });
        EXPECT_EQ(remove(array), 7u);
        EXPECT_EQ(array->elementCount(), 0);
        EXPECT_EQ(array->lo(), INT32_MIN + 1);
        EXPECT_EQ(array->hi(), INT32_MIN);
        EXPECT_EQ(remove(array), 0u) << "nothing left";
        // insertUpper on the emptied array puts 5 at INT32_MIN + 1, then insertLower puts 4 at
        // INT32_MIN.
        array->insertUpper(5);
        array->insertLower(4);
        EXPECT_EQ(array->lo(), INT32_MIN);
        EXPECT_THAT(elementsOf(array), ElementsAre(4, 5));
    }
    // A one-element CHAR array at INT32_MIN whose single element is its terminator; neither
    // removal touches it.
    CVeskoArray* emptyText = CVeskoArray::create(VESKO_CHAR, INT32_MIN, INT32_MIN);
    EXPECT_EQ(emptyText->deleteIndex(INT32_MIN, INT32_MAX), 0u);
    EXPECT_EQ(emptyText->deleteUpper(), 0u);
    EXPECT_EQ(charsOf(emptyText), std::string(1, '\0'));
    EXPECT_THAT(reports.errors(), IsEmpty());

    CVeskoArray* top = makeIntArray(INT32_MAX - 1, { 1, 2 });
    // Index INT32_MAX is removed at the very top of the range, and indexOf returns 0 for a value
    // not found.
    EXPECT_EQ(top->deleteIndex(INT32_MAX, INT32_MAX), 2u);
    EXPECT_THAT(elementsOf(top), ElementsAre(1));
    EXPECT_EQ(top->indexOf(3), 0);
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, InsertArray)
{
    CVeskoArray* target = makeIntArray(1, { 1, 2, 3 });
    CVeskoArray* source = makeIntArray(5, { 8, 9 });
    // The source's own bounds, 5..6, play no part; its elements go in before index 2 of the
    // target.
    target->insertArray(2, source->handle());
    EXPECT_THAT(elementsOf(target), ElementsAre(1, 8, 9, 2, 3));
    // Into itself: the elements as they were before the insert.
    target->insertArray(1, target->handle());
    EXPECT_THAT(elementsOf(target), ElementsAre(1, 8, 9, 2, 3, 1, 8, 9, 2, 3));

    CVeskoArray* text = CVeskoArray::create("ad");
    // A string source goes in without its terminator, and insertArray(99) clamps to just before
    // the target's terminator.
    text->insertArray(2, CVeskoArray::create("bc")->handle());
    EXPECT_EQ(charsOf(text), std::string("abcd", 5));
    text->insertArray(99, CVeskoArray::create("e")->handle());
    EXPECT_EQ(charsOf(text), std::string("abcde", 6));

    // Empty sources change nothing: an empty array, a string of only its terminator.
    CVeskoArray* none = CVeskoArray::create(VESKO_CHAR, 1, 0);
    text->insertArray(1, none->handle());
    text->insertArray(1, CVeskoArray::create("")->handle());
    EXPECT_EQ(charsOf(text), std::string("abcde", 6));
    EXPECT_EQ(text->hi(), 6);
    EXPECT_THAT(reports.errors(), IsEmpty());

    // Mixing strings and non-strings reports once per call, in call order.
    text->insertArray(1, source->handle());
    target->insertArray(1, CVeskoArray::create("x")->handle());
    EXPECT_THAT(reports.errors(),
        ElementsAre("Inserting non-string array into a string", "Inserting string into a non-string array"));
}

TEST_F(VeskoArrayTest, SearchAndRandomPicks)
{
    CVeskoArray* numbers = CVeskoArray::create(VESKO_INT32, 0, 9);
    for (int32_t i = 0; i <= 9; ++i)
        numbers->set(i, static_cast<uint32_t>(100 + i));
    // indexOf returns the index of a match; 999 is absent and gives 0.
    EXPECT_EQ(numbers->indexOf(105), 5);
    EXPECT_EQ(numbers->indexOf(100), 0);
    EXPECT_EQ(numbers->indexOf(999), 0);

    // After randomRange(-1, -1) each pick from a two-element array differs from the one before, as
    // the 100 draws check.
    randomRange(-1, -1);
    CVeskoArray* pair = makeIntArray(1, { 11, 22 });
    uint32_t previous = pair->randomElement();
    for (int i = 0; i < 100; ++i) {
        uint32_t next = pair->randomElement();
        EXPECT_NE(next, previous);
        previous = next;
    }
    // A string never picks its terminator; nothing to pick gives the default.
    CVeskoArray* text = CVeskoArray::create("q");
    // A one-character string always gives 'q', never its terminator.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(text->randomElement(), uint32_t('q'));
    CVeskoArray* empty = CVeskoArray::create(VESKO_INT32, 1, 0);
    empty->setOutOfBoundsDefault(3);
    EXPECT_EQ(empty->randomElement(), 3u);
    // Bounds that the generator reads as commands still pick inside the array.
    CVeskoArray* negative = makeIntArray(-4, { 44 });
    CVeskoArray* zero = makeIntArray(0, { 55 });
    // Arrays with lo -4 and lo 0 each pick their only element.
    EXPECT_EQ(negative->randomElement(), 44u);
    EXPECT_EQ(zero->randomElement(), 55u);
    EXPECT_THAT(reports.errors(), IsEmpty());
}

TEST_F(VeskoArrayTest, TwoDimensionalAccess)
{
    CVeskoArray* grid = CVeskoArray::create(VESKO_INT32, 1, 2, 5, 7);
    EXPECT_EQ(grid->dimensions(), 2);
    grid->set2(2, 6, 26);
    EXPECT_EQ(grid->get2(2, 6), 26u);
    // Row 2, column 6 is element (2 - 1) * 3 + (6 - 5) = 4 in row order, at byte 4 * 4 = 16.
    EXPECT_EQ(grid->elements()[4 * (3 * 1 + 1)], 26);
    EXPECT_TRUE(grid->isValidIndex2(2, 7));
    EXPECT_FALSE(grid->isValidIndex2(3, 7));
    // isValidIndex on a 2-D array is false even for an index inside the column bounds.
    EXPECT_FALSE(grid->isValidIndex(6));
    std::string h = handleText(grid);
    EXPECT_EQ(grid->get2(3, 5), 0u);
    grid->set2(0, 5, 1);
    grid->get(5);
    grid->insertUpper(1);
    // Get reports give the bounds as 1:2, 5:7 and Set reports as 1..2, 5..7; get(5) and
    // insertUpper on the grid each report a 1-D access.
    EXPECT_THAT(reports.errors(),
        ElementsAre("Get " + h + "[3,5] out of bounds dimmed[1:2, 5:7]", "Set " + h + "[0,5] out of bounds dimmed[1..2, 5..7]",
            "Accessing [n,n] as [n]", "Accessing [n,n] as [n]"));
    reports.clear();
    CVeskoArray* line = makeIntArray(1, { 1 });
    // get2 on a 1-D array returns 0 and reports.
    EXPECT_EQ(line->get2(1, 1), 0u);
    EXPECT_THAT(reports.errors(), ElementsAre("Accessing [n] as [n,n]"));
}

TEST_F(VeskoArrayTest, StaleHandlesAreReported)
{
    CVeskoArray* array = makeIntArray(1, { 1 });
    uint32_t handle = array->handle();
    // The first free succeeds; the second reports the stale handle once, and freeing handle 0
    // reports nothing.
    freeArray(handle);
    freeArray(handle);
    freeArray(0);
    EXPECT_THAT(reports.errors(), ElementsAre("Array handle " + std::to_string(handle) + " was deleted"));
}

}
