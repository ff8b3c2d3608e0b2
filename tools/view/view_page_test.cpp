/*
 * Checks the page encoders first on their own and then together through viewPageHtml. The encoder
 * tests compare exact text and also parse JSON back, which shows that escaping changes the
 * spelling but not the value. The page tests share smallScene, a one-frame skeleton of two
 * segments, and either compare the filled template whole or cut the metadata out of its script
 * element and read it back. The last tests cover a template that lacks markers and the built-in
 * template itself.
 */
#include "tools/view/view_page.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <nlohmann/json.hpp>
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
    // The length comes from a std::string, so the terminating zero is not encoded and the empty
    // row passes size 0.
    appendBase64(reinterpret_cast<const unsigned char*>(c.bytes), std::string(c.bytes).size(),
                 &out);
    EXPECT_EQ(out, c.text) << c.bytes;
  }
  // Chosen to reach the last two digits, which the ASCII rows never produce: 0xFBFFBF splits into
  // 62, 63, 62, 63.
  const unsigned char high[] = {0xFB, 0xFF, 0xBF};
  std::string out;
  appendBase64(high, 3, &out);
  EXPECT_EQ(out, "+/+/");
}

TEST(AppendFloatsBase64, WritesLittleEndianWords) {
  std::string out;
  // 1.0f is 0x3F800000, -2.0f is 0xC0000000: bytes 00 00 80 3F 00 00 00 C0.
  appendFloatsBase64({1.0f, -2.0f}, &out);
  // Eight bytes make two full groups and a rest of two bytes, hence 12 characters with one '='.
  EXPECT_EQ(out, "AACAPwAAAMA=");
}

TEST(AppendJsonString, EscapesWhatWouldBreakAScriptElement) {
  const struct {
    // A literal below is split after \xBC because a hex escape takes in the hex digits that follow
    // it, and the 'f' of "fte" is one.
    std::string text;
    const char* json;
  } cases[] = {
      {"Hips", "\"Hips\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script><!--", "\"\\u003c/script\\u003e\\u003c!--\""},
      // JSON's short escapes for tab and line feed, \u for the other controls.
      {"tab\there\nnl\x01", "\"tab\\there\\nnl\\u0001\""},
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

// Strings that are valid UTF-8 read back whole; the rest with U+FFFD for each
// byte that starts no valid sequence.
TEST(AppendJsonString, ReadsBackAsTheText) {
  const struct {
    // Strings instead of character pointers, because one row holds a zero byte. Its length, 10, is
    // given explicitly, since construction from a pointer alone would stop after "nul".
    std::string text, read;
  } cases[] = {
      {"plain", "plain"},
      {"</script>\x7F\x1F\t\r\n\b\f\"\\", "</script>\x7F\x1F\t\r\n\b\f\"\\"},
      {"\xE2\x80\xA8\xE2\x80\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80",
       "\xE2\x80\xA8\xE2\x80\xA9\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"a\xF0\x90\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz"},
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10)},
  };
  for (const auto& c : cases) {
    std::string out;
    appendJsonString(c.text, &out);
    // Malformed output makes parse throw, which fails the test as well.
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), c.read) << out;
    EXPECT_EQ(out.find('<'), std::string::npos) << out;
    // The separator must be absent from the raw output even in the row whose text contains it, and
    // still come back through the parser above.
    EXPECT_EQ(out.find("\xE2\x80\xA8"), std::string::npos) << out;
  }
}

TEST(AppendHtmlText, EscapesTheSpecialCharacters) {
  std::string out;
  appendHtmlText("<a href=\"x\">'&'</a>", &out);
  // Each '&' of the input appears escaped exactly once, and the entities' own '&' is left alone.
  EXPECT_EQ(out, "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

// Members not set here keep ViewScene's defaults, and the full-text comparison below depends on
// them, for instance on "take":1 and "proof":null.
ViewScene smallScene() {
  ViewScene scene;
  scene.title = "arm <1>.htr";
  scene.names = {"Upper", "Lower"};
  scene.parents = {-1, 0};
  scene.frameCount = 1;
  scene.firstFrame = 0;
  scene.frameRate = 29.97;
  scene.units = "mm";
  // Three floats per segment: Upper at the origin, Lower at (1, 0, 0).
  scene.capture = {0, 0, 0, 1, 0, 0};
  scene.missing = {"Lower: no motion file"};
  return scene;
}

TEST(ViewPageHtml, FillsEveryMarkerInOrder) {
  const ViewScene scene = smallScene();
  std::string html, error;
  // The plain characters between the markers show where each value lands. The arrays that
  // smallScene leaves empty produce nothing, so the expected text ends in "|||.".
  ASSERT_EQ(viewPageHtml(&scene, "T@TITLE@|@META@|@CAPTURE@|@MOTION@|@DISTANCE@|@DISTANCE_JOINT@.",
                         &html, &error),
            1)
      << error;
  // Compares the member order as well. The capture's six floats are 24 bytes, a multiple of three,
  // so their 32 characters carry no padding.
  EXPECT_EQ(html,
            "Tarm &lt;1&gt;.htr|{\"title\":\"arm \\u003c1\\u003e.htr\",\"names\":[\"Upper\","
            "\"Lower\"],\"parents\":[-1,0],\"frames\":1,\"firstFrame\":0,\"rate\":29.97,"
            "\"keyRate\":25,\"up\":1,\"units\":\"mm\",\"hasMotion\":false,\"missing\":[\"Lower: "
            "no motion file\"],\"warnings\":[],\"checkWarnings\":[],\"notes\":[],"
            "\"composition\":\"T(base translation + frame translation) * R(base rotation) * "
            "R(frame rotation)\",\"proof\":null,\"endSegments\":[],\"ends\":\"\",\"take\":1,"
            "\"takeCount\":1,\"findings\":[],\"motionEnds\":\"\"}|"
            "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAA|||.");
}

// The page's data reads back as the scene's values: numbers exactly (a rate
// whole or not), strings as they were, nothing that would end the <script>.
TEST(ViewPageHtml, MetaReadsBackAsTheScenesValues) {
  // Covers both ways a rate is written: 30 and 120 go out as integers, 1e300 is whole but too
  // large for that, and the others with fractions need enough digits to restore the same double.
  const double rates[] = {0.0,  30.0,          29.97,  1.0 / 3.0, 60000.0 / 1001.0,
                          1e-7, 123456789.125, 5e-324, 1e300,     120.0};
  for (const double rate : rates) {
    ViewScene scene = smallScene();
    scene.frameRate = rate;
    scene.names = {"</script><!--",
                   "a\xE2\x80\xA8"
                   "b",
                   "\xC3\xBC"};
    scene.parents = {-1, 0, 1};
    // One float is enough to make hasMotion true; its number is not checked against the frame
    // count.
    scene.motion = {1.0f};
    scene.warnings = {"w&1", "w>2"};
    scene.checkWarnings = {"frame-gap: </script>"};
    scene.notes = {"key-rate: n<1"};
    // Turns the proof from null into an object.
    scene.proof.ran = true;
    scene.proof.passed = true;
    scene.proof.maxDistanceMm = 0.0123;
    scene.proof.distanceJoint = "</script>";
    scene.proof.distanceFrame = 7;
    scene.proof.worstRatio = 0.5;
    scene.proof.faultText = "segment </script>";
    // Upper (0, 0, 0) to Lower (1, 0, 0) in one frame; Lower ends at (1, 2, 0).
    scene.endSegment = {0, 0, 1};
    // Nine floats, one frame of three segments. With any other size the end segments would be
    // written as an empty list.
    scene.ends = {0, 0, 0, 1, 0, 0, 1, 2, 0};
    scene.motionEnds = {0, 0, 0, 1, 0, 0, 1, 0, 2};
    scene.take = 2;
    scene.takeCount = 3;
    scene.findings = {"take 2 of 3 </script>"};
    std::string html, error;
    ASSERT_EQ(viewPageHtml(&scene,
                           "@TITLE@<script>@META@</script>@CAPTURE@@MOTION@@DISTANCE@"
                           "@DISTANCE_JOINT@",
                           &html, &error),
              1)
        << error;
    // The 8 is the length of "<script>". The first closing tag found must be the template's own,
    // although several scene strings contain one. If one of those came through unescaped, the cut
    // would fall inside the JSON and parsing would fail.
    const std::size_t start = html.find("<script>") + 8, end = html.find("</script>");
    ASSERT_LT(start, end);
    const nlohmann::json meta = nlohmann::json::parse(html.substr(start, end - start));
    EXPECT_EQ(meta.at("title"), scene.title);
    EXPECT_EQ(meta.at("names").get<std::vector<std::string>>(), scene.names);
    EXPECT_EQ(meta.at("parents").get<std::vector<int>>(), scene.parents);
    EXPECT_EQ(meta.at("frames"), 1);
    EXPECT_EQ(meta.at("firstFrame"), 0);
    // Comparing the bits demands the identical double, also where the rate was written as an
    // integer and is converted back here.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(meta.at("rate").get<double>()),
              std::bit_cast<std::uint64_t>(rate))
        << rate;
    EXPECT_EQ(meta.at("keyRate"), 25);
    EXPECT_EQ(meta.at("up"), 1);
    EXPECT_EQ(meta.at("units"), "mm");
    EXPECT_EQ(meta.at("hasMotion"), true);
    EXPECT_EQ(meta.at("missing").get<std::vector<std::string>>(), scene.missing);
    EXPECT_EQ(meta.at("warnings").get<std::vector<std::string>>(), scene.warnings);
    EXPECT_EQ(meta.at("checkWarnings").get<std::vector<std::string>>(), scene.checkWarnings);
    EXPECT_EQ(meta.at("notes").get<std::vector<std::string>>(), scene.notes);
    EXPECT_EQ(meta.at("composition"), VIEW_COMPOSITION);
    EXPECT_EQ(meta.at("proof").at("passed"), true);
    EXPECT_EQ(meta.at("proof").at("maxDistanceMm"), 0.0123);
    EXPECT_EQ(meta.at("proof").at("distanceJoint"), "</script>");
    EXPECT_EQ(meta.at("proof").at("distanceFrame"), 7);
    EXPECT_EQ(meta.at("proof").at("worstRatio"), 0.5);
    EXPECT_EQ(meta.at("proof").at("fault"), "segment </script>");
    EXPECT_EQ(meta.at("endSegments").get<std::vector<int>>(), std::vector<int>{2});
    // Only the end segment's end: (1, 2, 0) as three little-endian floats.
    EXPECT_EQ(meta.at("ends"), "AACAPwAAAEAAAAAA");
    // The motion's end of the same segment: (1, 0, 2).
    EXPECT_EQ(meta.at("motionEnds"), "AACAPwAAAAAAAABA");
    EXPECT_EQ(meta.at("take"), 2);
    EXPECT_EQ(meta.at("takeCount"), 3);
    EXPECT_EQ(meta.at("findings").get<std::vector<std::string>>(), scene.findings);
    // Fails when a member is added to the metadata, a reminder to compare the new one above.
    EXPECT_EQ(meta.size(), 22u);
  }
}

TEST(ViewPageHtml, RefusesATemplateWithoutItsMarkers) {
  const ViewScene scene = smallScene();
  // Old content shows that a failed call clears the string.
  std::string html = "stale", error;
  EXPECT_EQ(viewPageHtml(&scene, "@TITLE@ @META@ @CAPTURE@ @DISTANCE@", &html, &error), 0);
  // The template lacks @DISTANCE_JOINT@ too, but the first missing marker in order is the one
  // reported. Title, metadata and capture were already appended by then, so the empty result also
  // proves that the partial page is dropped.
  EXPECT_EQ(error, "the page template lacks its marker @MOTION@");
  EXPECT_TRUE(html.empty());
}

TEST(ViewPageHtml, TheBuiltInPageHasNoOutsideAddress) {
  const std::string page = VIEW_PAGE_TEMPLATE;
  const ViewScene scene = smallScene();
  std::string html, error;
  ASSERT_EQ(viewPageHtml(&scene, page, &html, &error), 1) << error;
  for (const char* outside : {"http:", "https:", "//cdn", "src=\"", "import("}) {
    // Looks at the template and not at the filled page, since a scene's own text may contain such
    // strings. Forbidding src=" rules out relative files as well as remote ones.
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // This content security policy makes the browser refuse kinds of loading that no other directive
  // permits.
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace pellmora
