// render_png.sh as a user runs it: Chromium when installed, else rsvg-convert, else a message
// saying what to install; never an installation of its own.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pellmora/testing/scratch_dir.h"

namespace {

const std::string SCRIPT = std::string(PELLMORA_SOURCE_DIR) + "/tools/plot/render_png.sh";

// What the script itself runs, besides the renderer.
const char* const BASE_TOOLS[] = {"bash", "realpath", "head", "tr",      "sed",
                                  "rm",   "mktemp",   "id",   "basename"};

std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The program `name` on this process's PATH, or "" when there is none.
std::string onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return "";
}

// A directory for PATH holding only the script's own tools and `extra`.
std::string binWith(const pellmora::testing::ScratchDir& scratch,
                    const std::vector<std::string>& extra) {
  const std::filesystem::path bin = scratch.path("bin");
  std::filesystem::create_directories(bin);
  std::vector<std::string> names(std::begin(BASE_TOOLS), std::end(BASE_TOOLS));
  names.insert(names.end(), extra.begin(), extra.end());
  for (const std::string& name : names) {
    const std::string found = onPath(name);
    if (found.empty()) {
      ADD_FAILURE() << "no " << name << " on PATH";
      continue;
    }
    std::filesystem::create_symlink(found, bin / name);
  }
  return bin.string();
}

struct RenderRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the script on `svg` into `png`, with PATH set to `path` when it is not empty.
RenderRun render(const pellmora::testing::ScratchDir& scratch, const std::string& path,
                 const std::string& svg, const std::string& png) {
  const std::string out = scratch.path("stdout");
  const std::string err = scratch.path("stderr");
  std::string command = path.empty() ? "" : "/usr/bin/env PATH='" + path + "' ";
  command += "'" + SCRIPT + "' '" + svg + "' '" + png + "' >'" + out + "' 2>'" + err + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(out), readBytes(err)};
}

// The width and height in a PNG's header, or (0, 0) when the bytes are no PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  auto u4 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {u4(16), u4(20)};
}

const char* const SVG =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\" "
    "viewBox=\"0 0 320 200\">\n"
    "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
    "<polyline points=\"10,190 160,10 310,190\" fill=\"none\" stroke=\"#c00\"/>\n"
    "</svg>\n";

class RenderPng : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream(svg) << SVG;
  }
  pellmora::testing::ScratchDir scratch;
  const std::string svg = scratch.path("in.svg");
  const std::string png = scratch.path("out.png");
};

TEST_F(RenderPng, DrawsWithChromiumWhenInstalled) {
  if (onPath("chromium").empty()) GTEST_SKIP() << "no chromium on PATH";
  const RenderRun run = render(scratch, "", svg, png);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("chromium"), std::string::npos) << run.out;
  EXPECT_EQ(pngSize(readBytes(png)), std::make_pair(320u, 200u));
}

TEST_F(RenderPng, DrawsWithRsvgConvertWithoutChromium) {
  if (onPath("rsvg-convert").empty()) GTEST_SKIP() << "no rsvg-convert on PATH";
  const RenderRun run = render(scratch, binWith(scratch, {"rsvg-convert"}), svg, png);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("rsvg-convert"), std::string::npos) << run.out;
  EXPECT_EQ(pngSize(readBytes(png)), std::make_pair(320u, 200u));
}

TEST_F(RenderPng, SaysWhatToInstallWhenNeitherIsThere) {
  const std::string bin = binWith(scratch, {});
  // The script's tools alone: no renderer and no apt-get to reach for.
  ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(bin) / "apt-get"));
  const RenderRun run = render(scratch, bin, svg, png);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("needs chromium or rsvg-convert"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("librsvg2-bin"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(png));

  // A picture that cannot be read is named, whatever renders.
  const RenderRun missing = render(scratch, "", scratch.path("none.svg"), png);
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace
