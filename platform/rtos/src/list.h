// Circular doubly linked lists with an end marker, the kernel's only container: ready lists (one per
// priority, walked round-robin), delayed lists (sorted by wake-up tick), event-group wait lists.
#pragma once
#include "FreeRTOS.h"
#include "kernel_ptr.h"

struct TaskControlBlock;

namespace rtos {

struct List;

// The part of a list entry that the end marker shares.
struct ListLink {
    TickType_t value;
    KPtr<ListLink> next;
    KPtr<ListLink> prev;
};

struct ListItem : ListLink {
    KPtr<TaskControlBlock> owner;
    KPtr<List> container;  // null while the item is in no list
};

struct List {
    UBaseType_t count;
    KPtr<ListLink> index;  // the entry most recently returned by nextOwner()
    ListLink end;          // value portMAX_DELAY, so sorted insertion stops before it

    void init() {
        end.value = portMAX_DELAY;
        end.next = &end;
        end.prev = &end;
        index = &end;
        count = 0;
    }
    bool empty() const { return count == 0; }
    ListItem* head() const { return static_cast<ListItem*>(end.next.get()); }
    TaskControlBlock* headOwner() const { return head()->owner; }
    const ListLink* endMarker() const { return &end; }

    // Inserts just before the index, so the item is the last one nextOwner() reaches.
    void insertEnd(ListItem& item) {
        ListLink* at = index;
        ListLink* before = at->prev;
        item.next = at;
        item.prev = before;
        before->next = &item;
        at->prev = &item;
        item.container = this;
        ++count;
    }

    // Inserts in ascending order of value, after entries of equal value.
    void insertSorted(ListItem& item) {
        ListLink* at = &end;
        if (item.value == portMAX_DELAY) {
            at = end.prev;
        } else {
            while (at->next.get() != &end && at->next->value <= item.value) at = at->next;
        }
        ListLink* after = at->next;
        item.next = after;
        item.prev = at;
        after->prev = &item;
        at->next = &item;
        item.container = this;
        ++count;
    }

    // Round-robin: advances the index and returns the owner of the entry it lands on.
    TaskControlBlock* nextOwner() {
        ListLink* n = index->next;
        if (n == &end) n = end.next;
        index = n;
        return static_cast<ListItem*>(n)->owner;
    }
};

// Removes the item from its list; returns how many entries the list still has.
inline UBaseType_t listRemove(ListItem& item) {
    List* list = item.container;
    item.next->prev = item.prev;
    item.prev->next = item.next;
    if (list->index.get() == &item) list->index = item.prev;
    item.container = nullptr;
    return --list->count;
}

}  // namespace rtos
