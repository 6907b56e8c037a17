// The framework's collections: CPtrList against a plain list as a model
// through a long run of mixed edits, its index after edits and rewrites,
// and CArray's growth and removal.
#include <gtest/gtest.h>
#include <list>
#include <random>
#include "plat/fw/collections.h"

namespace {

// Checks CPtrList and CArray by editing them and comparing the results with known contents. P
// turns a small integer into a pointer that is compared but not dereferenced, so a list entry can
// be recognised by its number. Same walks a list forwards and backwards beside a std::list and
// asks for each index on the way, so links, count and index lookup have to agree. The list tests
// call it after their edits; the array test copies its elements into a vector and compares once.
void* P(std::intptr_t v) { return reinterpret_cast<void*>(v); }

::testing::AssertionResult Same(const CPtrList& l, const std::list<void*>& model) {
  if (l.GetCount() != static_cast<INT_PTR>(model.size()))
    return ::testing::AssertionFailure() << "count " << l.GetCount() << ", expected " << model.size();
  INT_PTR i = 0;
  POSITION pos = l.GetHeadPosition();
  for (void* want : model) {
    if (!pos) return ::testing::AssertionFailure() << "the walk ended at " << i;
    // GetNext moves pos on, so the element's own position is kept first for the comparison with
    // FindIndex.
    POSITION at = pos;
    void* got = l.GetNext(pos);
    if (got != want) return ::testing::AssertionFailure() << "element " << i << " differs";
    if (l.FindIndex(i) != at) return ::testing::AssertionFailure() << "FindIndex(" << i << ") is not its position";
    if (l.GetAtIndex(i) != want) return ::testing::AssertionFailure() << "GetAtIndex(" << i << ") differs";
    ++i;
  }
  if (pos) return ::testing::AssertionFailure() << "the walk goes on past the end";
  // Backwards too.
  pos = l.GetTailPosition();
  for (auto it = model.rbegin(); it != model.rend(); ++it)
    if (l.GetPrev(pos) != *it) return ::testing::AssertionFailure() << "the backward walk differs";
  return ::testing::AssertionSuccess();
}

TEST(PtrList, MixedEditsMatchAPlainListWithIndexedAccess) {
  CPtrList l;
  std::list<void*> model;
  std::mt19937 rng(20050415);
  for (int step = 0; step < 4000; ++step) {
    int n = static_cast<int>(model.size());
    int op = static_cast<int>(rng() % 7);
    // Counting from 1 keeps each value unique and non-null, so a misplaced element shows up as a
    // difference.
    void* v = P(step + 1);
    // The test on n avoids a modulo by zero. On an empty model mit is end(), which the cases below
    // use only under their own check of n.
    int at = n ? static_cast<int>(rng() % static_cast<unsigned>(n)) : 0;
    auto mit = std::next(model.begin(), at);
    switch (op) {
      case 0: case 1: l.AddTail(v); model.push_back(v); break;
      case 2: l.AddHead(v); model.push_front(v); break;
      case 3:
        if (n) { l.InsertBefore(l.FindIndex(at), v); model.insert(mit, v); }
        break;
      case 4:
        if (n) { l.InsertAfter(l.FindIndex(at), v); model.insert(std::next(mit), v); }
        break;
      case 5:
        if (n) { l.RemoveAt(l.FindIndex(at)); model.erase(mit); }
        break;
      case 6:
        if (n) { l.SetAtIndex(at, v); *mit = v; }
        break;
    }
    // Comparing at intervals leaves stretches of edits in which FindIndex works on a list that has
    // just changed.
    if (step % 97 == 0) {
      ASSERT_TRUE(Same(l, model)) << "after step " << step;
    }
  }
  ASSERT_TRUE(Same(l, model));
  EXPECT_EQ(l.FindIndex(-1), nullptr);
  EXPECT_EQ(l.FindIndex(l.GetCount()), nullptr);
  EXPECT_EQ(l.GetAtIndex(l.GetCount()), nullptr);
}

TEST(PtrList, RemovingWhileWalkingAndFinding) {
  CPtrList l;
  for (int i = 1; i <= 10; ++i) l.AddTail(P(i));
  POSITION pos = l.GetHeadPosition();
  while (pos) {
    // GetNext has already moved pos to the following element when cur is removed, so the walk
    // doesn't depend on a removed position.
    POSITION cur = pos;
    auto v = reinterpret_cast<std::intptr_t>(l.GetNext(pos));
    if (v % 2 == 0) l.RemoveAt(cur);
  }
  ASSERT_TRUE(Same(l, {P(1), P(3), P(5), P(7), P(9)}));
  EXPECT_EQ(l.Find(P(7)), l.FindIndex(3));
  EXPECT_EQ(l.Find(P(1), l.FindIndex(1)), nullptr) << "the search starts at the given position";
  EXPECT_EQ(l.RemoveHead(), P(1));
  EXPECT_EQ(l.RemoveTail(), P(9));
  ASSERT_TRUE(Same(l, {P(3), P(5), P(7)}));
  CPtrList more;
  more.AddTail(P(42));
  l.AddTail(&more);
  ASSERT_TRUE(Same(l, {P(3), P(5), P(7), P(42)}));
  l.RemoveAll();
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(l.GetHeadPosition(), nullptr);
}

TEST(PtrList, IndexOfALargeListIsNotRebuiltByAppendsAndRewrites) {
  CPtrList l;
  const int n = 200000;
  for (int i = 0; i < n; ++i) l.AddTail(P(i + 1));
  // Rewriting every element in reverse order (as a sort does) keeps positions.
  POSITION first = l.FindIndex(0);
  // Index i receives n - i, so index 0 ends with 200000 and index 123456 with 76544.
  for (int i = 0; i < n; ++i) l.SetAtIndex(i, P(n - i));
  EXPECT_EQ(l.FindIndex(0), first);
  EXPECT_EQ(l.GetAtIndex(0), P(n));
  EXPECT_EQ(l.GetAtIndex(n - 1), P(1));
  EXPECT_EQ(l.GetAtIndex(123456), P(n - 123456));
}

TEST(Array, GrowsInsertsAndRemoves) {
  CArray<int, int> a;
  EXPECT_TRUE(a.IsEmpty());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Add(i * 10), i);
  // From 0 10 20 30 40 the insertion gives 0 5 10 20 30 40, and removing index 3 takes out the 20.
  // Growing to index 7 then fills 5 and 6 with zeros.
  a.InsertAt(1, 5);
  a.RemoveAt(3);
  a.SetAtGrow(7, 70);
  std::vector<int> got;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) got.push_back(a[i]);
  EXPECT_EQ(got, (std::vector<int>{0, 5, 10, 30, 40, 0, 0, 70}));
  EXPECT_EQ(a.GetUpperBound(), 7);
  a.RemoveAll();
  EXPECT_EQ(a.GetCount(), 0);
}

}  // namespace
