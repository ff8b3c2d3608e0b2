#pragma once

// Motion files as lines, for the tests of the format and of the pipeline.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "pellmora/motion/motion_file.h"

namespace pellmora::testing {

inline int appendLine(void* context, const char* line, std::size_t length) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(line, length);
  return 1;
}

inline std::vector<std::string> formatLines(const std::vector<MotionFrame>& frames) {
  std::vector<std::string> lines;
  EXPECT_EQ(formatMotionFile(frames.data(), static_cast<int>(frames.size()), appendLine, &lines),
            1);
  return lines;
}

inline std::string formatText(const std::vector<MotionFrame>& frames) {
  std::string text;
  for (const auto& line : formatLines(frames)) text += line;
  return text;
}

// Index of the line of key `key` of keyed channel `channel` (0..5): four file
// lines, then blocks of frameCount + 5 lines with the keys after three.
inline std::size_t keyLine(int channel, int key, int frameCount) {
  const std::size_t block = static_cast<std::size_t>(frameCount) + 5;
  return 4 + static_cast<std::size_t>(channel) * block + 3 + static_cast<std::size_t>(key);
}

inline constexpr const char* SCALE_BLOCKS =
    "Channel 6\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
    "Channel 7\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
    "Channel 8\n{ Envelope\n  1\n  Key 1 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n";

// The value texts of one channel's key lines in a whole motion file's text.
inline std::vector<std::string> keyValues(const std::string& motion, int channel) {
  std::vector<std::string> values;
  const std::string head = "Channel " + std::to_string(channel) + "\n{ Envelope\n";
  std::size_t at = motion.find(head);
  if (at == std::string::npos) return values;
  at = motion.find('\n', at + head.size()) + 1;  // past the count line
  while (motion.compare(at, 6, "  Key ") == 0) {
    const std::size_t end = motion.find(' ', at + 6);
    values.push_back(motion.substr(at + 6, end - at - 6));
    at = motion.find('\n', at) + 1;
  }
  return values;
}

}  // namespace pellmora::testing
