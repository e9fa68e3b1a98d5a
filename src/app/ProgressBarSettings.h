#pragma once
// How the controller wants a loading screen's progress bar: which preloader
// pictures, which hint texts, how often each changes, and the progress
// delimiter (how finely the bar moves).

#include <string>
#include <vector>

namespace vorn::app {

struct ProgressBarSettings {
  enum class Pictures { All, RandomOne };

  Pictures pictures = Pictures::RandomOne;
  std::vector<std::string> texts;
  int pictureIntervalMs = 15000;
  int textIntervalMs = 10000;
  double progressDelimeter = 1;
};

}  // namespace vorn::app
