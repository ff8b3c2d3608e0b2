#include "tools/view/view_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellmora {
namespace {

TEST(AppendBase64, MatchesTheStandardVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) {
    std::string out;
    appendBase64(reinterpret_cast<const unsigned char*>(c.bytes), std::string(c.bytes).size(),
                 &out);
    EXPECT_EQ(out, c.text) << c.bytes;
  }
  const unsigned char high[] = {0xFB, 0xFF, 0xBF};
  std::string out;
  appendBase64(high, 3, &out);
  EXPECT_EQ(out, "+/+/");
}

TEST(AppendFloatsBase64, WritesLittleEndianWords) {
  std::string out;
  // 1.0f is 0x3F800000, -2.0f is 0xC0000000: bytes 00 00 80 3F 00 00 00 C0.
  appendFloatsBase64({1.0f, -2.0f}, &out);
  EXPECT_EQ(out, "AACAPwAAAMA=");
}

TEST(AppendJsonString, EscapesWhatWouldBreakAScriptElement) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"Hips", "\"Hips\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
      {"tab\there\nnl\x01", "\"tab\\u0009here\\u000anl\\u0001\""},
      {"R&D", "\"R\\u0026D\""},
      {"H\xC3\xBC"
       "fte",
       "\"H\xC3\xBC"
       "fte\""},                                      // valid UTF-8 passes
      {"bad\xFF\xC3", "\"bad\\ufffd\\ufffd\""},       // stray and cut-off bytes
      {"\xE0\x80\xAF", "\"\\ufffd\\ufffd\\ufffd\""},  // an overlong form
      {"\xED\xA0\x80", "\"\\ufffd\\ufffd\\ufffd\""},  // a surrogate
      {"line\xE2\x80\xA8sep", "\"line\\u2028sep\""},
  };
  for (const auto& c : cases) {
    std::string out;
    appendJsonString(c.text, &out);
    EXPECT_EQ(out, c.json) << c.text;
  }
}

TEST(AppendHtmlText, EscapesTheSpecialCharacters) {
  std::string out;
  appendHtmlText("<a href=\"x\">'&'</a>", &out);
  EXPECT_EQ(out, "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

ViewScene smallScene() {
  ViewScene scene;
  scene.title = "arm <1>.htr";
  scene.names = {"Upper", "Lower"};
  scene.parents = {-1, 0};
  scene.frameCount = 1;
  scene.firstFrame = 0;
  scene.frameRate = 29.97;
  scene.units = "mm";
  scene.capture = {0, 0, 0, 1, 0, 0};
  scene.missing = {"Lower: no motion file"};
  return scene;
}

TEST(ViewPageHtml, FillsEveryMarkerInOrder) {
  const ViewScene scene = smallScene();
  std::string html, error;
  ASSERT_EQ(viewPageHtml(&scene, "T@TITLE@|@META@|@CAPTURE@|@MOTION@|@DISTANCE@|@DISTANCE_JOINT@.",
                         &html, &error),
            1)
      << error;
  EXPECT_EQ(html,
            "Tarm &lt;1&gt;.htr|{\"title\":\"arm \\u003c1\\u003e.htr\",\"names\":[\"Upper\","
            "\"Lower\"],\"parents\":[-1,0],\"frames\":1,\"firstFrame\":0,\"rate\":29.97,"
            "\"keyRate\":25,\"up\":1,\"units\":\"mm\",\"hasMotion\":false,\"missing\":[\"Lower: "
            "no motion file\"],\"warnings\":[]}|AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAA|||.");
}

TEST(ViewPageHtml, RefusesATemplateWithoutItsMarkers) {
  const ViewScene scene = smallScene();
  std::string html = "stale", error;
  EXPECT_EQ(viewPageHtml(&scene, "@TITLE@ @META@ @CAPTURE@ @DISTANCE@", &html, &error), 0);
  EXPECT_EQ(error, "the page template lacks its marker @MOTION@");
  EXPECT_TRUE(html.empty());
}

TEST(ViewPageHtml, TheBuiltInPageHasNoOutsideAddress) {
  const std::string page = VIEW_PAGE_TEMPLATE;
  const ViewScene scene = smallScene();
  std::string html, error;
  ASSERT_EQ(viewPageHtml(&scene, page, &html, &error), 1) << error;
  for (const char* outside : {"http:", "https:", "//cdn", "src=\"", "import("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace pellmora
