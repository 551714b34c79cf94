// Lookup failures that the real build cannot show: a damaged entry and a
// table without a start page, on small tables made with the generator's parts.
#include <gtest/gtest.h>

#include "asset_scan.hpp"
#include "perfect_hash_builder.hpp"
#include "shell/asset_table.hpp"
#include "shell/assets.hpp"

namespace {
using namespace quilo::shell::assets;

using Files = std::vector<std::pair<std::string, std::string>>;

// Builds a working table in memory from path and content pairs, using the same hash builder and
// compressor as the generator, so a test can then spoil one part of it.
struct FixtureTable {
  std::vector<std::string> paths;
  std::vector<std::string> compressed;
  std::vector<FileEntry> entries;
  std::vector<Displacement> displacements;
  AssetTable table{};

  // contents[i] is stored for paths[i]; `damage` overwrites a stored stream.
  explicit FixtureTable(const Files& files, const std::string& damaged = "") {
    for (const auto& [path, content] : files) paths.push_back(path);
    // The map decides where each path lives: order[slot] is the index in `files` of the path
    // placed in that slot.
    auto map = quilo::tools::build_perfect_hash(paths);
    EXPECT_TRUE(map);
    // Sized before the loop, so the strings stay where they are while entries are made from them.
    compressed.resize(files.size());
    // Goes by slot, not by file, because a lookup uses the computed slot as the index into
    // `entries`.
    for (std::size_t slot = 0; slot < files.size(); ++slot) {
      const auto& [path, content] = files[map->order[slot]];
      compressed[slot] =
          path == damaged ? std::string("\x1b\x02garbage", 9) : *quilo::tools::brotli_compress(content);
      // The recorded size is the length of the plain content, also for a damaged entry.
      entries.push_back({paths[map->order[slot]], compressed[slot], content.size()});
    }
    displacements = map->displacements;
    table.files = {map->key, displacements, entries};
  }
  // The table points into this object's own vectors.
  FixtureTable(const FixtureTable&) = delete;
  FixtureTable& operator=(const FixtureTable&) = delete;
};

TEST(AssetFixtures, ADamagedEntryIsNotFound) {
  FixtureTable f(Files{{"/index.html", "<p>start</p>"}, {"/a.js", "x()"}, {"/b.css", "p{}"}}, "/a.js");
  EXPECT_EQ(decompressed(f.table, "/a.js"), std::nullopt);
  EXPECT_EQ(decompressed(f.table, "/b.css"), "p{}");
  // A path that is present but unreadable must not fall back to /index.html, although this table
  // has one.
  EXPECT_EQ(serve_from(f.table, "/a.js"), std::nullopt);
}

TEST(AssetFixtures, AnEntryShorterThanRecordedIsNotServed) {
  FixtureTable f(Files{{"/index.html", "<p>start</p>"}});
  // With one file the only slot is 0. The content has 12 bytes and the entry now claims 13, so a
  // stream that decompresses without error is still refused.
  f.entries[0].size += 1;
  EXPECT_EQ(decompressed(f.table, "/index.html"), std::nullopt);
}

TEST(AssetFixtures, WithoutAStartPageUnknownPathsAreNotFound) {
  FixtureTable f(Files{{"/app.html", "<p>app</p>"}, {"/x.txt", "x"}});
  EXPECT_EQ(serve_from(f.table, "/app")->path, "/app.html");
  EXPECT_EQ(serve_from(f.table, "/x.txt")->mime_type, "text/plain");
  // This path and /preview match no file, and the last resort, /index.html, is absent here.
  EXPECT_EQ(serve_from(f.table, "/"), std::nullopt);
  EXPECT_EQ(serve_from(f.table, "/preview"), std::nullopt);
}

TEST(AssetFixtures, AnEmptyTableFindsNothing) {
  // No entries means there is no slot to pick, so find must answer null.
  AssetTable empty{};
  EXPECT_EQ(empty.files.find("/index.html"), nullptr);
  EXPECT_EQ(serve_from(empty, "/"), std::nullopt);
}

TEST(AssetFixtures, FolderIndexPagesAnswerTheirFolder) {
  // The root page is in the table too, so an answer of /docs/index.html shows that the folder's
  // own page is tried before the start page.
  FixtureTable f(Files{{"/index.html", "root"}, {"/docs/index.html", "docs"}});
  EXPECT_EQ(serve_from(f.table, "/docs")->path, "/docs/index.html");
  EXPECT_EQ(serve_from(f.table, "/docs/")->path, "/docs/index.html");
}

}  // namespace
