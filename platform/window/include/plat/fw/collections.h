// The framework's collections: CPtrList, a list of untyped pointers walked
// by POSITION, and CArray, a growable array.
//
// CPtrList keeps its order in a doubly linked list (stable positions,
// insertion and removal in constant time) and beside it an index of the
// positions in order, so FindIndex and GetAtIndex answer in constant time
// instead of walking the list. Appending keeps the index; inserting or
// removing elsewhere marks it stale, and the next indexed access rebuilds
// it once. SetAt never changes the order, so rewriting the elements in a
// new order (as a sort does) keeps the index.
//
// A position stays valid until its element is removed. The list owns its
// nodes, not what the pointers point to. Threads: one thread at a time.
#pragma once
#include <cstddef>
#include <utility>
#include <vector>
#include "plat/fw/object.h"

struct __POSITION {};
using POSITION = __POSITION*;

class CPtrList : public CObject {
 public:
  explicit CPtrList(INT_PTR block_size = 10) : block_size_(block_size) {}
  ~CPtrList() override { RemoveAll(); }
  CPtrList(const CPtrList&) = delete;
  CPtrList& operator=(const CPtrList&) = delete;

  INT_PTR GetCount() const { return static_cast<INT_PTR>(count_); }
  INT_PTR GetSize() const { return GetCount(); }
  BOOL IsEmpty() const { return count_ == 0; }

  void*& GetHead() { return head_->data; }
  void* GetHead() const { return head_->data; }
  void*& GetTail() { return tail_->data; }
  void* GetTail() const { return tail_->data; }
  void* RemoveHead();
  void* RemoveTail();
  POSITION AddHead(void* p);
  POSITION AddTail(void* p);
  void AddTail(CPtrList* other);
  void RemoveAll();

  POSITION GetHeadPosition() const { return Pos(head_); }
  POSITION GetTailPosition() const { return Pos(tail_); }
  // The element at pos; pos moves to the next (nullptr past the end).
  void*& GetNext(POSITION& pos);
  void* GetNext(POSITION& pos) const;
  void*& GetPrev(POSITION& pos);
  void* GetPrev(POSITION& pos) const;
  void*& GetAt(POSITION pos) { return NodeOf(pos)->data; }
  void* GetAt(POSITION pos) const { return NodeOf(pos)->data; }
  void SetAt(POSITION pos, void* p) { NodeOf(pos)->data = p; }
  void RemoveAt(POSITION pos);
  POSITION InsertBefore(POSITION pos, void* p);
  POSITION InsertAfter(POSITION pos, void* p);
  // The first position holding p at or after start (nullptr: the head).
  POSITION Find(void* p, POSITION start = nullptr) const;
  // The position of the index-th element; nullptr outside 0 .. count - 1.
  POSITION FindIndex(INT_PTR index) const;
  // The index-th element; nullptr outside 0 .. count - 1.
  void* GetAtIndex(INT_PTR index) const;
  void SetAtIndex(INT_PTR index, void* p);

 private:
  struct Node : __POSITION {
    Node* prev = nullptr;
    Node* next = nullptr;
    void* data = nullptr;
  };
  static Node* NodeOf(POSITION pos) { return static_cast<Node*>(pos); }
  static POSITION Pos(Node* n) { return n; }
  void Link(Node* n, Node* before);  // before == nullptr: at the tail
  const std::vector<Node*>& Index() const;

  INT_PTR block_size_;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  std::size_t count_ = 0;
  mutable std::vector<Node*> index_;
  mutable bool index_stale_ = false;
};

// A growable array of values. Indices outside the array are the caller's
// fault, as in the framework (checked only by assertions).
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public CObject {
 public:
  CArray() = default;

  INT_PTR GetSize() const { return static_cast<INT_PTR>(v_.size()); }
  INT_PTR GetCount() const { return GetSize(); }
  BOOL IsEmpty() const { return v_.empty(); }
  INT_PTR GetUpperBound() const { return GetSize() - 1; }
  void SetSize(INT_PTR size, INT_PTR = -1) { v_.resize(static_cast<std::size_t>(size < 0 ? 0 : size)); }
  void RemoveAll() { v_.clear(); }
  const TYPE& GetAt(INT_PTR i) const { return v_[static_cast<std::size_t>(i)]; }
  TYPE& ElementAt(INT_PTR i) { return v_[static_cast<std::size_t>(i)]; }
  void SetAt(INT_PTR i, ARG_TYPE value) { v_[static_cast<std::size_t>(i)] = value; }
  const TYPE& operator[](INT_PTR i) const { return GetAt(i); }
  TYPE& operator[](INT_PTR i) { return ElementAt(i); }
  const TYPE* GetData() const { return v_.data(); }
  TYPE* GetData() { return v_.data(); }
  INT_PTR Add(ARG_TYPE value) {
    v_.push_back(value);
    return GetSize() - 1;
  }
  void SetAtGrow(INT_PTR i, ARG_TYPE value) {
    if (i >= GetSize()) SetSize(i + 1);
    SetAt(i, value);
  }
  void InsertAt(INT_PTR i, ARG_TYPE value, INT_PTR count = 1) {
    v_.insert(v_.begin() + i, static_cast<std::size_t>(count), value);
  }
  void RemoveAt(INT_PTR i, INT_PTR count = 1) { v_.erase(v_.begin() + i, v_.begin() + i + count); }

 private:
  std::vector<TYPE> v_;
};
