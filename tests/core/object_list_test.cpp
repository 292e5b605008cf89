// The world's root and template lists: whatever mix of additions and removals (first, middle, last,
// absent) keeps the same elements in the same order as a plain vector would, across the points
// where the space before the front is given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/core/object_list.h"

using platform::core::Object;
using platform::core::ObjectList;

TEST(ObjectList, KeepsTheOrderOfAPlainVectorThroughAnyRemovals) {
  std::vector<Object*> ids;  // never dereferenced: only the addresses matter
  for (std::uintptr_t i = 1; i <= 1000; ++i) ids.push_back(reinterpret_cast<Object*>(i * 16));
  ObjectList list;
  std::vector<Object*> expected;
  const auto same = [&] {
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin()));
    EXPECT_TRUE(std::equal(list.view().begin(), list.view().end(), expected.begin()));
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]);
  };
  const auto remove = [&](Object* o) {
    list.remove(o);
    if (auto it = std::find(expected.begin(), expected.end(), o); it != expected.end()) expected.erase(it);
  };
  for (std::size_t i = 0; i < 300; ++i) list.push_back(ids[i]), expected.push_back(ids[i]);
  // Front removals past the compaction point, then additions behind a moved front.
  for (std::size_t i = 0; i < 200; ++i) remove(ids[i]);
  same();
  for (std::size_t i = 300; i < 400; ++i) list.push_back(ids[i]), expected.push_back(ids[i]);
  remove(ids[250]);           // the middle
  remove(ids[399]);           // the last
  remove(ids[999]);           // never there
  remove(ids[0]);             // gone already
  same();
  while (!expected.empty()) remove(expected.front());
  EXPECT_TRUE(list.empty());
  list.push_back(ids[5]);
  expected.push_back(ids[5]);
  same();
}
