// CPtrList: a linked list with an index of its positions in order.
#include "plat/fw/collections.h"

// Keeps untyped pointers in a doubly linked list whose nodes serve as positions, with a vector of
// those nodes in order for access by number. Link and RemoveAt maintain the chain and count_: work
// at the tail keeps a current index current, while other changes to the chain mark it stale. Index
// rebuilds a stale one on the next lookup by number, even on a const list, so that lookup walks
// the whole list and later ones are direct. The list owns its nodes but not what their data points
// to.
void CPtrList::Link(Node* n, Node* before) {
  if (!before) {
    n->prev = tail_;
    if (tail_) tail_->next = n;
    tail_ = n;
    if (!head_) head_ = n;
    // Appending keeps the index as it is, when it is current.
    if (!index_stale_) index_.push_back(n);
  } else {
    n->next = before;
    n->prev = before->prev;
    if (before->prev) before->prev->next = n;
    before->prev = n;
    if (head_ == before) head_ = n;
    index_stale_ = true;
  }
  ++count_;
}

POSITION CPtrList::AddHead(void* p) {
  auto* n = new Node;
  n->data = p;
  // On an empty list head_ is null, so Link takes its appending path.
  Link(n, head_);
  return n;
}

POSITION CPtrList::AddTail(void* p) {
  auto* n = new Node;
  n->data = p;
  Link(n, nullptr);
  return n;
}

void CPtrList::AddTail(CPtrList* other) {
  if (!other) return;
  for (Node* n = other->head_; n; n = n->next) AddTail(n->data);
}

// A null position means the head here, but the tail in InsertAfter.
POSITION CPtrList::InsertBefore(POSITION pos, void* p) {
  if (!pos) return AddHead(p);
  auto* n = new Node;
  n->data = p;
  Link(n, NodeOf(pos));
  return n;
}

POSITION CPtrList::InsertAfter(POSITION pos, void* p) {
  if (!pos) return AddTail(p);
  Node* after = NodeOf(pos);
  if (!after->next) return AddTail(p);
  auto* n = new Node;
  n->data = p;
  Link(n, after->next);
  return n;
}

void CPtrList::RemoveAt(POSITION pos) {
  Node* n = NodeOf(pos);
  if (!n) return;
  if (n->prev) n->prev->next = n->next;
  if (n->next) n->next->prev = n->prev;
  if (head_ == n) head_ = n->next;
  if (tail_ == n) {
    tail_ = n->prev;
    if (!index_stale_ && !index_.empty() && index_.back() == n) index_.pop_back();
    else index_stale_ = true;
  } else {
    index_stale_ = true;
  }
  --count_;
  delete n;
}

// The list must not be empty, as head_ is read without a test; the same holds for RemoveTail and
// tail_.
void* CPtrList::RemoveHead() {
  void* p = head_->data;
  RemoveAt(head_);
  return p;
}

void* CPtrList::RemoveTail() {
  void* p = tail_->data;
  RemoveAt(tail_);
  return p;
}

void CPtrList::RemoveAll() {
  for (Node* n = head_; n;) {
    Node* next = n->next;
    delete n;
    n = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
  index_.clear();
  index_stale_ = false;
}

// Returns the item at pos and moves pos on, to null after the last one. Since pos has already
// moved, the caller may remove the node just visited; the returned reference dies with it.
void*& CPtrList::GetNext(POSITION& pos) {
  Node* n = NodeOf(pos);
  pos = n->next;
  return n->data;
}

void* CPtrList::GetNext(POSITION& pos) const {
  Node* n = NodeOf(pos);
  pos = n->next;
  return n->data;
}

void*& CPtrList::GetPrev(POSITION& pos) {
  Node* n = NodeOf(pos);
  pos = n->prev;
  return n->data;
}

void* CPtrList::GetPrev(POSITION& pos) const {
  Node* n = NodeOf(pos);
  pos = n->prev;
  return n->data;
}

// The start position is itself searched, so to find a further match pass the one after the last
// hit.
POSITION CPtrList::Find(void* p, POSITION start) const {
  for (Node* n = start ? NodeOf(start) : head_; n; n = n->next)
    if (n->data == p) return n;
  return nullptr;
}

const std::vector<CPtrList::Node*>& CPtrList::Index() const {
  if (index_stale_) {
    index_.clear();
    index_.reserve(count_);
    for (Node* n = head_; n; n = n->next) index_.push_back(n);
    index_stale_ = false;
  }
  return index_;
}

POSITION CPtrList::FindIndex(INT_PTR index) const {
  // The range is tested first, so a bad index returns null without a rebuild.
  if (index < 0 || static_cast<std::size_t>(index) >= count_) return nullptr;
  return Index()[static_cast<std::size_t>(index)];
}

void* CPtrList::GetAtIndex(INT_PTR index) const {
  POSITION pos = FindIndex(index);
  return pos ? NodeOf(pos)->data : nullptr;
}

void CPtrList::SetAtIndex(INT_PTR index, void* p) {
  if (POSITION pos = FindIndex(index)) NodeOf(pos)->data = p;
}
