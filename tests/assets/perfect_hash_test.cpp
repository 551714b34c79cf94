/*
 * Checks the generator's hash builder through the shell's own lookup functions, since both sides
 * must compute the same slot from the same key. The builder returns a key, displacements and an
 * order that maps each slot to a path index, or an error text.
 */
#include <gtest/gtest.h>

#include <set>

#include "perfect_hash_builder.hpp"

namespace {
using quilo::tools::build_perfect_hash;

std::vector<std::string> numbered(std::size_t n) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < n; ++i) paths.push_back("/_app/immutable/chunks/c" + std::to_string(i) + ".js");
  return paths;
}

TEST(PerfectHashBuilder, EveryPathGetsASlotOfItsOwnThatTheLookupFinds) {
  const std::vector<std::vector<std::string>> sets = {
      {"/index.html"},
      {"/index.html", "/200.html", "/app.html", "/admin.html", "/call.html", "/login.html"},
      numbered(76),
      numbered(500),
  };
  for (const auto& paths : sets) {
    auto map = build_perfect_hash(paths);
    ASSERT_TRUE(map) << map.error();
    // One displacement for every five paths, rounded up: 1 path gives 1, 6 give 2, 76 give 16 and
    // 500 give 100.
    EXPECT_EQ(map->displacements.size(), (paths.size() + 4) / 5);
    ASSERT_EQ(map->order.size(), paths.size());
    // As many different indexes as paths means that no path is placed twice, so none is left out.
    EXPECT_EQ(std::set<std::size_t>(map->order.begin(), map->order.end()).size(), paths.size());
    for (std::size_t slot = 0; slot < paths.size(); ++slot) {
      const std::string& path = paths[map->order[slot]];
      const auto h = quilo::shell::assets::path_hashes(map->key, path);
      EXPECT_EQ(quilo::shell::assets::slot_of(h, map->displacements, paths.size()), slot) << path;
    }
  }
}

// The key must come out the same on every run, or the same front end would give a different table
// in each build.
TEST(PerfectHashBuilder, SamePathsGiveTheSameMap) {
  auto a = build_perfect_hash(numbered(40));
  auto b = build_perfect_hash(numbered(40));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->key, b->key);
  EXPECT_EQ(a->order, b->order);
}

TEST(PerfectHashBuilder, RefusesEmptyAndDuplicateLists) {
  EXPECT_EQ(build_perfect_hash({}).error(), "no paths to place");
  // Equal paths hash alike under every key, so no key could ever part them; they are refused by
  // name.
  EXPECT_EQ(build_perfect_hash({"/a", "/b", "/a"}).error(), "duplicate paths");
}

}  // namespace
