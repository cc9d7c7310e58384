/*
 * Tests JSON text building: JsonString quotes and escapes a byte string, and TJsonObject chains
 * Add calls and prints its members in insertion order.
 */
#include "cli/json_text.h"

#include <gtest/gtest.h>

namespace kelvorn {
namespace {

TEST(JsonString, EscapesAndRepairs) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"quote \" and backslash \\", "\"quote \\\" and backslash \\\\\""},
      {"line\nfeed\ttab\rreturn", "\"line\\nfeed\\ttab\\rreturn\""},
      {std::string("nul\0bell\x07", 9), "\"nul\\u0000bell\\u0007\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& [text, json] : cases) {
    EXPECT_EQ(JsonString(text), json) << text;
  }
}

TEST(JsonObject, KeepsMemberOrder) {
  TJsonObject inner;
  inner.Add("n", 2).Add("yes", true);
  TJsonObject object;
  object.Add("s", "x")
      .Add("list", std::vector<std::string>{"a", "b"})
      .Add("empty", std::vector<std::string>{})
      .Add("inner", inner)
      .Add("big", std::int64_t{5000000000});
  EXPECT_EQ(object.Text(),
            "{\"s\":\"x\",\"list\":[\"a\",\"b\"],\"empty\":[],\"inner\":{\"n\":2,\"yes\":true},"
            "\"big\":5000000000}");
  // An object with no members prints as "{}".
  EXPECT_EQ(TJsonObject().Text(), "{}");
}

}  // namespace
}  // namespace kelvorn
