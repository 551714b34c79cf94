/*
 * Checks how inline scripts are picked out of a page and turned into policy hashes. The finder
 * returns the script bodies in page order, and the hash function makes a quoted source expression
 * from one such body, so a body altered by even one space would give a hash that no browser
 * accepts.
 */
#include <gtest/gtest.h>

#include "asset_scan.hpp"

namespace {
using quilo::tools::inline_scripts;

TEST(InlineScripts, FindsScriptsWithoutSrcInPageOrder) {
  struct Case {
    const char* name;
    std::string html;
    std::vector<std::string_view> expected;
  };
  // A bare src counts as external, while data-src does not. An empty script still gives one empty
  // body, but an unclosed one gives none. Line breaks and spaces in a body are kept.
  const std::vector<Case> cases = {
      {"two plain scripts",
       "<head><script>a()</script></head><body><script>\n b() \n</script></body>",
       {"a()", "\n b() \n"}},
      {"external script skipped", "<script src=\"/x.js\"></script><script>c</script>", {"c"}},
      {"src without value skipped", "<script async src></script>", {}},
      {"data-src is not src", "<script data-src=\"x\">d</script>", {"d"}},
      {"attributes and upper case", "<SCRIPT type=\"module\">e</SCRIPT>", {"e"}},
      {"other tags starting with script", "<scripts>no</scripts><script>f</script>", {"f"}},
      {"empty script", "<script></script>", {""}},
      {"unclosed script ignored", "<script>g", {}},
      {"link preloads are not scripts", "<link href=\"./a.js\" rel=\"modulepreload\">", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(inline_scripts(c.html), c.expected) << c.name;
  }
}

TEST(InlineScripts, HashIsTheSourceExpressionOfSha256) {
  // SHA-256("alert(1)") in standard base64.
  EXPECT_EQ(quilo::tools::script_hash("alert(1)"), "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='");
  EXPECT_EQ(quilo::tools::script_hash("alert(1)").size(), 53u);
}

}  // namespace
