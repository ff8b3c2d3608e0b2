// pellmora-view: writes a page that shows a capture's skeleton and the
// skeleton its converted motion files drive.

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "pellmora/file/output_file.h"
#include "tools/view/view_options.h"
#include "tools/view/view_page.h"
#include "tools/view/view_scene.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

void complain(const std::string& message) {
  (void)std::fputs(("pellmora-view: " + message + "\n").c_str(), stderr);
}

// Writes `text` under a temporary of this run's own beside `path` (unnamed
// where the file system allows), which takes the name only when all of it
// was written: a failure never leaves a half-written page in place of a good
// one, and two runs writing one page do not share a temporary.
bool writeWhole(const std::string& path, const std::string& text) {
  pellmora::OutputFile file;
  return pellmora::outputFileOpen(&file, path.c_str()) == 1 &&
         pellmora::outputFileAppend(&file, text.data(), text.size()) == 1 &&
         pellmora::outputFileCommit(&file) == 1;
}

int run(const pellmora::ViewOptions& options) {
  using namespace pellmora;
  ViewScene scene;
  std::string error;
  if (!viewBuildScene(options.capture, options.motionDir, &scene, &error)) {
    complain(error);
    return EXIT_FAILED;
  }
  std::string html;
  if (!viewPageHtml(&scene, VIEW_PAGE_TEMPLATE, &html, &error)) {
    complain(error);
    return EXIT_FAILED;
  }
  if (!writeWhole(options.output, html)) {
    complain("cannot write " + options.output);
    return EXIT_FAILED;
  }
  for (const std::string& warning : scene.warnings) complain("warning: " + warning);
  for (const std::string& missing : scene.missing) complain("no motion: " + missing);
  std::string report = options.output + ": " + std::to_string(scene.frameCount) + " frames, " +
                       std::to_string(scene.names.size()) + " segments, " +
                       std::to_string(html.size()) + " bytes";
  if (!scene.distance.empty()) {
    float worst = 0.0f;
    std::size_t at = 0;  // 0-based; printed as the capture numbers its frames
    for (std::size_t f = 0; f < scene.distance.size(); ++f) {
      if (scene.distance[f] > worst) worst = scene.distance[f], at = f;
    }
    char text[96];
    (void)std::snprintf(text, sizeof text, "; largest joint distance %.4f mm (frame %lld)",
                        static_cast<double>(worst) * 1000.0,
                        static_cast<long long>(at) + scene.firstFrame);
    report += text;
  }
  (void)std::printf("%s\n", report.c_str());
  return std::fflush(stdout) == 0 ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    pellmora::ViewOptions options;
    std::string error;
    if (!pellmora::parseViewOptions(args, &options, &error)) {
      (void)std::fputs(pellmora::viewUsageError(error).c_str(), stderr);
      return EXIT_USAGE;
    }
    if (pellmora::viewOutputIsCapture(options)) {
      (void)std::fputs(
          pellmora::viewUsageError("the page " + options.output + " would replace the capture")
              .c_str(),
          stderr);
      return EXIT_USAGE;
    }
    if (options.help || options.version) {
      const std::string text = options.help ? pellmora::viewHelp() : pellmora::viewVersion();
      return std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? EXIT_FAILED
                                                                              : EXIT_OK;
    }
    return run(options);
  } catch (const std::bad_alloc&) {
    complain("out of memory");
  } catch (const std::exception& e) {
    complain(e.what());
  }
  return EXIT_FAILED;
}
