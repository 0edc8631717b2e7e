// ThreadGroups: the scheduler's threads grouped by a key (their id, or the object their bottom frame
// runs on), so that the threads of one key are found without walking the whole list. Each group is
// a doubly linked list through a link of the thread's own; a LinearProbeTable finds a key's group
// and keeps its size.
//
//   table slot                                 thread              thread
//   {key, count, first, last, inOrderOf} ───> [link] <───────────> [link] <── last
//
// Those who walk a group see it in the order of the scheduler's list (by the threads' list
// positions). A re-sort of the list leaves the groups as they were: a group is put in list order
// when it is next walked, and until then a thread joins it at its tail.
//
// The scheduler stops the threads of a key in list order while their on-stop code runs, and that
// code may start threads, stop them, or move them to other groups. A Walk keeps its place through
// all of it: it knows the list position it has passed, and the group tells every walk in progress of
// each thread that joins or leaves it, so that the walk's next thread is always the first of the
// group behind that position. The list is not re-sorted while a walk is in progress (only the pass,
// which is never nested, sorts it).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/LinearProbeTable.h"
#include "vm/VeskoThread.h"

class ThreadGroups {
public:
    // The key of a thread's group; false when the thread belongs to none.
    using KeyOf = bool (*)(const CVeskoThread& thread, int32_t& key);

    // Groups that link their threads through the thread's member link and take their key from
    // keyOf.
    ThreadGroups(ThreadLink CVeskoThread::*link, KeyOf keyOf);
    ThreadGroups(const ThreadGroups&) = delete;
    ThreadGroups& operator=(const ThreadGroups&) = delete;

    // Puts the thread (in the list, its position set) into the group of its key; nothing for a
    // thread without a key.
    void add(CVeskoThread* thread);
    // Takes the thread out of the group of its key (which must be the key it was added under).
    void remove(CVeskoThread* thread);
    // The number of threads of key.
    int count(int32_t key) const;
    // Calls visit on each thread of key in list order; visit must not add or remove threads.
    template <typename Visit>
    void forEach(int32_t key, Visit visit)
    {
        for (CVeskoThread* thread = firstInListOrder(key); thread; thread = linkOf(thread).next)
            visit(thread);
    }
    // Says that the list was re-sorted and its positions numbered anew.
    void listReordered() { ++m_reorders; }

    // A walk over the threads of a key in list order, while the threads it passes may run code that
    // changes the groups. Walks are nested (each lives in a scope inside the one before).
    class Walk {
    public:
        Walk(ThreadGroups& groups, int32_t key);
        ~Walk();
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;

        // The first thread of the key behind the position passed (at this moment), or null.
        CVeskoThread* next() const { return m_next; }
        // The list position passed: 0 before the first step.
        uint64_t passed() const { return m_passed; }
        // Passes every thread of the key up to the list position, which lies behind the one passed
        // before.
        void passTo(uint64_t position);

    private:
        friend class ThreadGroups;
        ThreadGroups& m_groups;
        uint32_t m_key;
        uint64_t m_passed = 0;
        CVeskoThread* m_next;
        Walk* m_outer;
    };

private:
    struct Group {
        uint32_t key = 0;
        int32_t count = 0; // 0: an empty slot
        CVeskoThread* first = nullptr;
        CVeskoThread* last = nullptr;
        uint64_t inOrderOf = 0; // the re-sort after which the group was last in list order
        bool used() const { return count > 0; }
    };
    static constexpr auto anyGroup = [](const Group&) { return true; };

    ThreadLink& linkOf(CVeskoThread* thread) const { return thread->*m_link; }
    // The first thread of key, the group put in list order first when a re-sort left it out of it.
    CVeskoThread* firstInListOrder(int32_t key);

    ThreadLink CVeskoThread::*m_link;
    KeyOf m_keyOf;
    LinearProbeTable<Group, 6, 4> m_table;
    uint64_t m_reorders = 0;
    // A group's threads with their positions while it is put in order.
    std::vector<std::pair<uint64_t, CVeskoThread*>> m_sortSpace;
    Walk* m_walks = nullptr; // the innermost walk in progress
};
