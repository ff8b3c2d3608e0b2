// pellmora-view: writes a page that shows a capture's skeleton and the
// skeleton its converted motion files drive.

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_shell.h"
#include "tools/view/view_options.h"
#include "tools/view/view_page.h"
#include "tools/view/view_scene.h"

namespace {

void complain(const std::string& message) {
  pellmora::complain(pellmora::VIEW_COMMAND, message);
}

int run(const pellmora::ViewOptions& options) {
  using namespace pellmora;
  ViewScene scene;
  std::string error;
  if (!viewBuildScene(options.capture, options.motionDir, &scene, &error, options.take,
                      &options.written)) {
    complain(error);
    return EXIT_FAILED;
  }
  std::string html;
  if (!viewPageHtml(&scene, VIEW_PAGE_TEMPLATE, &html, &error)) {
    complain(error);
    return EXIT_FAILED;
  }
  if (const int written = writeResult(VIEW_COMMAND, options.output, html); written != EXIT_OK)
    return written;
  for (const std::string& finding : scene.findings) complain("warning: " + finding);
  for (const std::string& warning : scene.warnings) complain("warning: " + warning);
  for (const std::string& missing : scene.missing) complain("no motion: " + missing);
  std::string report =
      options.output + ": " +
      (scene.takeCount > 1 ? "take " + std::to_string(scene.take) + ", " : "") +
      std::to_string(scene.frameCount) + (scene.frameCount == 1 ? " frame, " : " frames, ") +
      std::to_string(scene.names.size()) + " segments, " + std::to_string(html.size()) + " bytes";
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
  // With the page on standard output, the summary goes to standard error.
  std::FILE* summary = isStandardOutputPath(options.output) ? stderr : stdout;
  (void)std::fprintf(summary, "%s\n", report.c_str());
  return std::fflush(summary) == 0 ? EXIT_OK : EXIT_FAILED;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pellmora;
  return runGuarded(VIEW_COMMAND, [&] {
    const std::vector<std::string> args(argv + 1, argv + argc);
    ViewOptions options;
    std::string error;
    if (!parseViewOptions(args, &options, &error)) return usageError(VIEW_COMMAND, error);
    if (viewOutputIsCapture(options))
      return usageError(VIEW_COMMAND, "the page " + options.output + " would replace the capture");
    if (options.help || options.version)
      return printHelpOrVersion(VIEW_COMMAND, options.help, viewHelp());
    return run(options);
  });
}
