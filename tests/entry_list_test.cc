#include "core/entry_list.h"

#include <gtest/gtest.h>

namespace kartownik {
namespace {

std::vector<std::string> Texts(const EntryList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list.Text(i));
  return out;
}

TEST(EntryListTest, SortsIgnoringCaseAndPutsNewEqualsLast) {
  EntryList list;
  for (const char* t : {"b.tda", "A.tda", "a.tda", "C.tda", "a.TDA", "B.tda"}) list.Add(t);
  EXPECT_EQ(Texts(list),
            (std::vector<std::string>{"A.tda", "a.tda", "a.TDA", "b.tda", "B.tda", "C.tda"}));
  // Added one at a time after reading, the same order results.
  EntryList one;
  for (const char* t : {"b.tda", "A.tda", "a.tda", "C.tda", "a.TDA", "B.tda"}) {
    one.Add(t);
    (void)one.Text(0);
  }
  EXPECT_EQ(Texts(one), Texts(list));
  list.Add("a.tda");
  EXPECT_EQ(list.Text(3), "a.tda") << "after the three equal entries";

  // Batches already in order: one that goes after the entries there (its
  // first equal to the last one there), and one that goes among them.
  EntryList batches;
  for (const char* t : {"a", "B", "c"}) batches.Add(t);
  (void)batches.Text(0);
  for (const char* t : {"C", "d", "D"}) batches.Add(t);
  EXPECT_EQ(Texts(batches), (std::vector<std::string>{"a", "B", "c", "C", "d", "D"}));
  for (const char* t : {"A", "b", "e"}) batches.Add(t);
  EXPECT_EQ(Texts(batches), (std::vector<std::string>{"a", "A", "B", "b", "c", "C", "d", "D", "e"}));
  // Batches in the reverse order (a list file as the program saves it): with
  // no two equal, and with equals, which keep the order they were added in.
  EntryList reversed;
  for (const char* t : {"d", "C", "b", "a"}) reversed.Add(t);
  EXPECT_EQ(Texts(reversed), (std::vector<std::string>{"a", "b", "C", "d"}));
  EntryList reversed_equals;
  for (const char* t : {"c", "B", "b", "a"}) reversed_equals.Add(t);
  EXPECT_EQ(Texts(reversed_equals), (std::vector<std::string>{"a", "B", "b", "c"}));
  // A batch of empty names goes before them all.
  for (const char* t : {"", ""}) batches.Add(t);
  EXPECT_EQ(Texts(batches).front(), "");
  EXPECT_EQ(Texts(batches).back(), "e");
}

TEST(EntryListTest, SelectionAndRemoval) {
  EntryList list;
  for (const char* t : {"a", "b", "c", "d", "e"}) list.Add(t);
  list.SetSelected(1, true);
  list.Remove(0);
  EXPECT_TRUE(list.Selected(0));
  EXPECT_EQ(list.Text(0), "b");
  list.RemoveIndices({0, 2});
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"c", "e"}));
  list.Remove(7);  // out of range: nothing
  EXPECT_EQ(list.Count(), 2);
}

TEST(EntryListTest, CompareIgnoringCase) {
  EXPECT_EQ(CompareIgnoringCase("ABC", "abc"), 0);
  EXPECT_LT(CompareIgnoringCase("ab", "abc"), 0);
  EXPECT_GT(CompareIgnoringCase("b", "A"), 0);
  EXPECT_LT(CompareIgnoringCase("Z", "\xb9"), 0) << "high bytes sort after ASCII";
  // Past a long equal beginning, at every distance from it.
  const std::string shared = "/home/user/site/pages/";
  for (std::size_t i = 0; i < 20; ++i) {
    const std::string pad(i, 'x');
    EXPECT_EQ(CompareIgnoringCase(shared + pad + "Page.tda", shared + pad + "pAGE.TDA"), 0) << i;
    EXPECT_LT(CompareIgnoringCase(shared + pad + "a_", shared + pad + "B"), 0) << i;
    EXPECT_LT(CompareIgnoringCase(shared + pad + "_", shared + pad + "A"), 0) << i << ": folded, 'A' is 'a', after '_'";
    EXPECT_LT(CompareIgnoringCase(shared + pad, shared + pad + "a"), 0) << i;
  }
}

}  // namespace
}  // namespace kartownik
