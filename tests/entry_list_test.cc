#include "core/entry_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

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

// The list against the plain model of it: every entry inserted after those
// equal to it, one at a time. Batches large and small, in order, reversed
// and shuffled, with single adds, removals and selection between them, so
// that blocks fill, split, empty and batches are merged every way.
TEST(EntryListTest, MatchesInsertingOneByOne) {
  std::mt19937 random(7);
  auto name = [&] {
    // Few distinct names, in both cases, sharing long beginnings: many ties.
    std::string text = "/home/site/";
    for (int i = 0; i < 3; ++i) {
      text += "abAB"[random() % 4];
      text += "xyz/"[random() % 4];
    }
    return text + std::to_string(random() % 50) + ".tda";
  };
  std::vector<std::pair<std::string, bool>> model;
  auto model_add = [&](const std::string& text) {
    const auto at = std::upper_bound(model.begin(), model.end(), text, [](const std::string& t, const auto& e) {
      return CompareIgnoringCase(t, e.first) < 0;
    });
    model.insert(at, {text, false});
  };
  EntryList list;
  auto check = [&](const char* step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    std::string text;
    for (int i = 0; i < list.Count(); ++i) {
      list.TextInto(i, text);
      ASSERT_EQ(text, model[static_cast<std::size_t>(i)].first) << i;
      ASSERT_EQ(list.Selected(i), model[static_cast<std::size_t>(i)].second) << i;
    }
    // Read backwards too, as a run takes the entries.
    for (int i = list.Count() - 1; i >= 0; i -= 7) ASSERT_EQ(list.Text(i), model[static_cast<std::size_t>(i)].first);
  };
  struct Batch {
    const char* name;
    std::size_t size;
    int order;  // 0 as made, 1 sorted, -1 sorted and reversed; 2 and -2: so, but for one entry
  };
  const Batch batches[] = {
      {"a sorted batch into an empty list", 1000, 1},
      {"single adds", 1, 0},
      {"a shuffled batch", 300, 0},
      {"a reversed batch longer than two runs", 140000, -1},
      {"a sorted batch longer than one run", 70000, 1},
      {"a shuffled batch longer than one run", 70000, 0},
      {"a sorted batch with its first entry last", 3000, 2},
      {"a reversed batch with one entry twice", 3000, -2},
      {"single adds again", 1, 0},
  };
  for (const Batch& batch : batches) {
    const std::size_t rounds = batch.size == 1 ? 200 : 1;
    for (std::size_t round = 0; round < rounds; ++round) {
      std::vector<std::string> texts;
      for (std::size_t i = 0; i < std::max<std::size_t>(batch.size, 1); ++i) texts.push_back(name());
      if (batch.order != 0) {
        // Distinct, so that reversing is a strict reverse order.
        std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return a < b; });
        texts.erase(std::unique(texts.begin(), texts.end(),
                                [](const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) == 0; }),
                    texts.end());
        std::stable_sort(texts.begin(), texts.end(),
                         [](const std::string& a, const std::string& b) { return CompareIgnoringCase(a, b) < 0; });
        if (batch.order < 0) std::reverse(texts.begin(), texts.end());
        if (batch.order == 2) std::rotate(texts.begin(), texts.begin() + 1, texts.end());
        if (batch.order == -2) {
          // Equal to the one before but for case: the order added must stay.
          std::string other_case = texts[1000];
          for (char& c : other_case) c = static_cast<char>(std::isupper(static_cast<unsigned char>(c)) ? std::tolower(c) : std::toupper(c));
          texts.insert(texts.begin() + 1001, other_case);
        }
      }
      for (const std::string& text : texts) list.Add(text);
      if (texts.size() == 1) {
        model_add(texts.front());
      } else {
        // Inserting one by one is the stable merge with the batch sorted stably.
        auto less = [](const auto& a, const auto& b) { return CompareIgnoringCase(a.first, b.first) < 0; };
        std::vector<std::pair<std::string, bool>> added, merged;
        for (const std::string& text : texts) added.push_back({text, false});
        std::stable_sort(added.begin(), added.end(), less);
        std::merge(model.begin(), model.end(), added.begin(), added.end(), std::back_inserter(merged), less);
        model.swap(merged);
      }
      if (batch.size == 1) (void)list.Count(), (void)list.Text(0);
    }
    check(batch.name);
    // Selection, then removals: one here and there, the last ones, many at once.
    for (int i = 0; i < 40; ++i) {
      const std::size_t at = random() % model.size();
      const bool on = random() % 2 == 0;
      list.SetSelected(static_cast<int>(at), on);
      model[at].second = on;
    }
    // Removals: anywhere, the list's last entry, an entry that may end its
    // block (the 32nd, the 64th).
    for (int i = 0; i < 60 && !model.empty(); ++i) {
      const std::size_t at = i % 3 == 0   ? random() % model.size()
                             : i % 3 == 1 ? model.size() - 1
                                          : std::min<std::size_t>(i % 2 == 0 ? 31 : 63, model.size() - 1);
      list.Remove(static_cast<int>(at));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    check(batch.name);
    // As a run clears its entries: the last one again and again, through
    // whole blocks, read between removals, and once broken by a removal
    // elsewhere.
    for (int i = 0; i < 80 && model.size() > 1; ++i) {
      if (i == 45) {
        list.Remove(0);
        model.erase(model.begin());
      }
      list.Remove(list.Count() - 1);
      model.pop_back();
      ASSERT_EQ(list.Count(), static_cast<int>(model.size())) << batch.name;
      if (i % 7 == 0) {
        EXPECT_EQ(list.Text(list.Count() - 1), model.back().first) << batch.name;
        EXPECT_EQ(list.Selected(list.Count() - 1), model.back().second) << batch.name;
      }
    }
    check(batch.name);
    std::vector<int> ascending;
    for (std::size_t i = 0; i < model.size(); i += 3 + random() % 5) ascending.push_back(static_cast<int>(i));
    list.RemoveIndices(ascending);
    std::vector<std::pair<std::string, bool>> kept;
    for (std::size_t i = 0, next = 0; i < model.size(); ++i) {
      if (next < ascending.size() && static_cast<std::size_t>(ascending[next]) == i) {
        ++next;
      } else {
        kept.push_back(model[i]);
      }
    }
    model.swap(kept);
    check(batch.name);
  }
  // Huge entries pass through whole.
  const std::string huge(1 << 20, 'q');
  list.Add(huge);
  model_add(huge);
  check("a huge entry");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  list.Add("b");
  EXPECT_EQ(list.Text(0), "b");
}

// Repeated() reads the stored form; it must agree with comparing each
// decoded entry with the one before: at block boundaries, for entries that
// differ only in case or are prefixes of their neighbours, and for entries
// longer than the bytes an entry may share with the one before.
TEST(EntryListTest, RepeatedAgreesWithDecodedNeighbours) {
  const std::string huge(5000, 'x');
  std::mt19937 random(3);
  std::vector<std::string> texts = {"", "", "a", "A", "a", "ab", "ab", "abc", huge, huge, huge + "y", huge + "y"};
  for (int i = 0; i < 200; ++i) texts.push_back("/site/" + std::to_string(random() % 40) + ".tda");
  for (int i = 0; i < 70; ++i) texts.push_back("/site/same.tda");  // runs across blocks
  std::shuffle(texts.begin(), texts.end(), random);
  EntryList list;
  for (const std::string& text : texts) list.Add(text);
  std::vector<int> expected;
  for (int i = 1; i < list.Count(); ++i) {
    if (list.Text(i) == list.Text(i - 1)) expected.push_back(i);
  }
  ASSERT_GT(expected.size(), 70u);
  EXPECT_EQ(list.Repeated(), expected);
  list.RemoveIndices(expected);
  EXPECT_TRUE(list.Repeated().empty());
  EXPECT_EQ(list.Count(), static_cast<int>(texts.size() - expected.size()));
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
