// CLinkedList: the engine's own doubly linked list. Circular through a sentinel node: head.next is
// the first node and head.prev the last; an empty list has head.next = head.prev = &head. The list
// owns its nodes only, never what the values point to.
//
// A list that grows with a title's objects and loses them one at a time by value (the engine's
// sprites, a layer's drawables) keeps an index beside its nodes (ListIndex::ByValue): each value
// maps to the nodes that hold it, so that erasing or looking for a value does not walk the list.
// Its values cannot be changed through its iterators, which would leave the index behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <type_traits>
#include <unordered_map>
#include <vector>

enum class ListIndex { Unindexed, ByValue };

template <typename T, ListIndex Index = ListIndex::Unindexed>
class CLinkedList {
    struct Links {
        Links* next;
        Links* prev;
    };
    struct Node : Links {
        T value;
    };
    static constexpr bool kIndexed = Index == ListIndex::ByValue;
    struct NoIndex { };
    using ValueIndex = std::conditional_t<kIndexed, std::unordered_multimap<T, Node*>, NoIndex>;

public:
    // What a value reads as through a mutable iterator, front() and back().
    using value_reference = std::conditional_t<kIndexed, const T&, T&>;

    template <bool IsConst>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<IsConst || kIndexed, const T*, T*>;
        using reference = std::conditional_t<IsConst || kIndexed, const T&, T&>;

        Iterator() = default;
        // A mutable iterator converts to a const one.
        operator Iterator<true>() const
            requires(!IsConst)
        {
            return Iterator<true>(m_links);
        }

        reference operator*() const { return static_cast<Node*>(m_links)->value; }
        pointer operator->() const { return &static_cast<Node*>(m_links)->value; }
        Iterator& operator++()
        {
            m_links = m_links->next;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator before = *this;
            m_links = m_links->next;
            return before;
        }
        Iterator& operator--()
        {
            m_links = m_links->prev;
            return *this;
        }
        Iterator operator--(int)
        {
            Iterator before = *this;
            m_links = m_links->prev;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_links == other.m_links; }

    private:
        friend class CLinkedList;
        explicit Iterator(Links* links)
            : m_links(links)
        {
        }
        explicit Iterator(const Links* links)
            : m_links(const_cast<Links*>(links))
        {
        }
        Links* m_links = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    CLinkedList() { m_head.next = m_head.prev = &m_head; }
    virtual ~CLinkedList() { clear(); }
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;

    iterator begin() { return iterator(m_head.next); }
    iterator end() { return iterator(&m_head); }
    const_iterator begin() const { return const_iterator(m_head.next); }
    const_iterator end() const { return const_iterator(&m_head); }

    unsigned count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    value_reference front() { return static_cast<Node*>(m_head.next)->value; }
    value_reference back() { return static_cast<Node*>(m_head.prev)->value; }

    // Links a copy of value before position and returns the new node.
    iterator insert(const_iterator position, const T& value)
    {
        Links* after = position.m_links;
        Node* node = new Node { { after, after->prev }, value };
        after->prev->next = node;
        after->prev = node;
        ++m_count;
        if constexpr (kIndexed)
            m_index.emplace(value, node);
        return iterator(node);
    }
    void pushBack(const T& value) { insert(end(), value); }
    // Links right after the sentinel: a walk from the head meets the newest value first.
    void pushFront(const T& value) { insert(begin(), value); }

    // Unlinks and frees the node; returns the node that followed it.
    iterator eraseNode(const_iterator position)
    {
        Node* node = static_cast<Node*>(position.m_links);
        if constexpr (kIndexed) {
            auto [held, last] = m_index.equal_range(node->value);
            while (held->second != node)
                ++held;
            m_index.erase(held);
        }
        return iterator(unlink(node));
    }
    // Erases from first up to but not including last; returns last.
    iterator eraseRange(const_iterator first, const_iterator last)
    {
        while (first != last)
            first = eraseNode(first);
        return iterator(last.m_links);
    }
    // Erases every node holding value; returns how many there were.
    unsigned eraseValue(const T& value)
    {
        if constexpr (kIndexed) {
            auto [first, last] = m_index.equal_range(value);
            unsigned erased = 0;
            for (auto held = first; held != last; ++held, ++erased)
                unlink(held->second);
            m_index.erase(first, last);
            return erased;
        } else {
            return eraseIf([&value](const T& held) { return held == value; });
        }
    }
    // Whether a node holds value.
    bool contains(const T& value) const
    {
        if constexpr (kIndexed) {
            return m_index.contains(value);
        } else {
            for (const T& held : *this)
                if (held == value)
                    return true;
            return false;
        }
    }
    // Erases, in one walk, every node whose value the predicate accepts; returns how many there
    // were.
    template <typename Predicate>
    unsigned eraseIf(Predicate leaves)
    {
        unsigned erased = 0;
        for (iterator at = begin(); at != end();) {
            if (leaves(*at)) {
                at = eraseNode(at);
                ++erased;
            } else {
                ++at;
            }
        }
        return erased;
    }
    void clear() { eraseRange(begin(), end()); }
    // Puts the nodes in a new order: the k-th becomes the one that stood at place order[k] (places
    // counted from 0), order naming each place once. The nodes themselves stay, with their values
    // (and the index), so no iterator or value changes.
    void reorder(std::span<const uint32_t> order)
    {
        std::vector<Links*> nodes;
        nodes.reserve(m_count);
        for (Links* links = m_head.next; links != &m_head; links = links->next)
            nodes.push_back(links);
        Links* previous = &m_head;
        for (uint32_t place : order) {
            previous->next = nodes[place];
            nodes[place]->prev = previous;
            previous = nodes[place];
        }
        previous->next = &m_head;
        m_head.prev = previous;
    }

    // Appends copies of the values from first up to but not including last (of any list).
    // The number of values is taken first, so a list may append a range of itself.
    void appendRange(const_iterator first, const_iterator last)
    {
        for (std::ptrdiff_t left = std::distance(first, last); left > 0; --left, ++first)
            pushBack(*first);
    }

private:
    // Takes the node out of the list and frees it (the index is the caller's); the node that
    // followed it.
    Links* unlink(Node* node)
    {
        Links* following = node->next;
        node->prev->next = following;
        following->prev = node->prev;
        delete node;
        --m_count;
        return following;
    }

    Links m_head;
    unsigned m_count = 0;
    [[no_unique_address]] ValueIndex m_index;
};
