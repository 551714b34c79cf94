// The viewport override rule and the screenshot clip reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "iterate/viewport_rules.hpp"

namespace quilo::iterate {
namespace {

struct FitCase {
  std::uint32_t width;
  bool mobile;
  double inner;
  std::optional<const char*> expected;
};

TEST(Fit, EmulatesOnlyWhenTheWindowMissesTheWidthOrAPhoneIsWanted) {
  const FitCase cases[] = {
      {1280, false, 1280.5, std::nullopt},
      {1280, false, 1281, std::nullopt},
      {1280, false, 1279, std::nullopt},
      {1280, false, 1282, R"({"deviceScaleFactor":0,"height":0,"mobile":false,"width":1280})"},
      {390, true, 500, R"({"deviceScaleFactor":0,"height":0,"mobile":true,"width":390})"},
      {390, true, 390, R"({"deviceScaleFactor":0,"height":0,"mobile":true,"width":0})"},
      {1280, false, 0, std::nullopt},
      {1280, false, -3, std::nullopt},
      {1280, true, 0, R"({"deviceScaleFactor":0,"height":0,"mobile":true,"width":0})"},
      {0, false, 1280, R"({"deviceScaleFactor":0,"height":0,"mobile":false,"width":0})"},
  };
  for (const auto& c : cases) {
    const auto got = fit(c.width, c.mobile, c.inner);
    if (!c.expected) {
      EXPECT_FALSE(got) << c.width << " " << c.inner << " " << got->dump();
    } else {
      ASSERT_TRUE(got) << c.width << " " << c.inner;
      EXPECT_EQ(got->dump(), *c.expected);
    }
  }
}

// The reader's complaint without nlohmann's "[json.exception...] " prefix.
std::string complaint(const Json& value) {
  try {
    (void)value.get<Clip>();
    return "";
  } catch (const Json::exception& e) {
    std::string text = e.what();
    return text.substr(text.find("] ") + 2);
  }
}

TEST(ClipReader, ReadsBothFormsAndRefusesTheRest) {
  const Clip from_array = Json::parse("[0, 0, 10, 10]").get<Clip>();
  const Clip from_object = Json::parse(R"({"x":0,"y":0,"width":10,"height":10,"scale":3})").get<Clip>();
  for (const Clip& clip : {from_array, from_object}) {
    EXPECT_EQ(clip.x, 0);
    EXPECT_EQ(clip.y, 0);
    EXPECT_EQ(clip.width, 10);
    EXPECT_EQ(clip.height, 10);
  }
  const Clip fractions = Json::parse(R"({"x":1.25,"y":2.5,"width":0.5,"height":99.75})").get<Clip>();
  EXPECT_EQ(fractions.x, 1.25);
  EXPECT_EQ(fractions.height, 99.75);

  const std::pair<const char*, const char*> refused[] = {
      {"[0, 0, 10]", "invalid length 3, expected struct Clip with 4 elements"},
      {"[0, 0, 10, 10, 1]", "invalid length 5, expected struct Clip with 4 elements"},
      {R"({"x":"0","y":0,"width":1,"height":1})", "invalid type: string \"0\", expected f64"},
      {R"({"y":0,"width":1,"height":1})", "missing field `x`"},
      {R"({"x":0,"y":0,"width":1})", "missing field `height`"},
      {R"([0, 0, "1", 1])", "invalid type: string \"1\", expected f64"},
      {R"("0,0,1,1")", "invalid type: string \"0,0,1,1\", expected struct Clip"},
      {"true", "invalid type: boolean `true`, expected struct Clip"},
      {"12", "invalid type: integer `12`, expected struct Clip"},
  };
  for (const auto& [text, expected] : refused) {
    EXPECT_EQ(complaint(Json::parse(text)), expected) << text;
  }
}

}  // namespace
}  // namespace quilo::iterate
