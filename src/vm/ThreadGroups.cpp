// The groups of threads by key: a thread joins at its place in list order, a group left out of
// order by a re-sort is sorted when it is next walked, and walks in progress hear of every thread
// that joins or leaves.
#include "vm/ThreadGroups.h"

#include <algorithm>

ThreadGroups::ThreadGroups(ThreadLink CVeskoThread::*link, KeyOf keyOf)
    : m_link(link)
    , m_keyOf(keyOf)
{
}

void ThreadGroups::add(CVeskoThread* thread)
{
    int32_t key;
    if (!m_keyOf(*thread, key))
        return;
    Group* group = m_table.find(uint32_t(key), anyGroup);
    if (!group) {
        linkOf(thread) = ThreadLink {};
        m_table.insert(Group { uint32_t(key), 1, thread, thread, m_reorders });
        return;
    }
    // Threads mostly join at the tail (new threads, and threads taking an id in their slice, which
    // the pass gives in list order): the search for the place starts there. A group out of order
    // takes the thread at its tail.
    CVeskoThread* before = group->last;
    if (group->inOrderOf == m_reorders)
        while (before && before->listPosition > thread->listPosition)
            before = linkOf(before).prev;
    CVeskoThread* after = before ? linkOf(before).next : group->first;
    linkOf(thread) = ThreadLink { before, after };
    (before ? linkOf(before).next : group->first) = thread;
    (after ? linkOf(after).prev : group->last) = thread;
    ++group->count;

    for (Walk* walk = m_walks; walk; walk = walk->m_outer)
        if (walk->m_key == uint32_t(key) && thread->listPosition > walk->m_passed
            && (!walk->m_next || thread->listPosition < walk->m_next->listPosition))
            walk->m_next = thread;
}

void ThreadGroups::remove(CVeskoThread* thread)
{
    int32_t key;
    if (!m_keyOf(*thread, key))
        return;
    Group* group = m_table.find(uint32_t(key), anyGroup);
    if (!group)
        return;
    ThreadLink& link = linkOf(thread);
    for (Walk* walk = m_walks; walk; walk = walk->m_outer)
        if (walk->m_next == thread)
            walk->m_next = link.next;
    (link.prev ? linkOf(link.prev).next : group->first) = link.next;
    (link.next ? linkOf(link.next).prev : group->last) = link.prev;
    link = ThreadLink {};
    // The slot is erased while it still counts as used.
    if (group->count == 1)
        m_table.erase(uint32_t(key), anyGroup);
    else
        --group->count;
}

int ThreadGroups::count(int32_t key) const
{
    const Group* group = m_table.find(uint32_t(key), anyGroup);
    return group ? group->count : 0;
}

CVeskoThread* ThreadGroups::firstInListOrder(int32_t key)
{
    Group* group = m_table.find(uint32_t(key), anyGroup);
    if (!group)
        return nullptr;
    if (group->inOrderOf != m_reorders) {
        m_sortSpace.clear();
        for (CVeskoThread* thread = group->first; thread; thread = linkOf(thread).next)
            m_sortSpace.emplace_back(thread->listPosition, thread);
        std::sort(m_sortSpace.begin(), m_sortSpace.end());
        CVeskoThread* before = nullptr;
        for (const auto& [position, thread] : m_sortSpace) {
            linkOf(thread) = ThreadLink { before, nullptr };
            (before ? linkOf(before).next : group->first) = thread;
            before = thread;
        }
        group->last = before;
        group->inOrderOf = m_reorders;
    }
    return group->first;
}

ThreadGroups::Walk::Walk(ThreadGroups& groups, int32_t key)
    : m_groups(groups)
    , m_key(uint32_t(key))
    , m_next(groups.firstInListOrder(key))
    , m_outer(groups.m_walks)
{
    groups.m_walks = this;
}

ThreadGroups::Walk::~Walk()
{
    m_groups.m_walks = m_outer;
}

void ThreadGroups::Walk::passTo(uint64_t position)
{
    m_passed = position;
    while (m_next && m_next->listPosition <= position)
        m_next = m_groups.linkOf(m_next).next;
}
