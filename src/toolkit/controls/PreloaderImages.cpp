/*
 * Turns embedded picture names into factories and picks one background at random. Building a
 * factory only stores the path; lookup and decoding wait until it is called, so an unused picture
 * costs no pixels. The random choice draws from a replaceable source, or from a built-in generator
 * when none is set.
 */
#include "toolkit/controls/PreloaderImages.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/display/BitmapData.h"
#include "platform/values/EmbeddedData.h"

namespace vorn::toolkit {

namespace {

PictureFactory embedded(std::string name) {
  return [name = "toolkit/controls/pictures/" + std::move(name)] {
    auto bytes = platform::EmbeddedData::find(name);
    // The pictures are compiled in; a missing one is a broken build.
    if (!bytes) throw std::logic_error("embedded picture missing: " + name);
    auto data = platform::BitmapData::decode(
        {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
    return std::make_shared<platform::Bitmap>(std::move(data));
  };
}

// A function-local static exists from its first use, so a source can be set even while other
// static objects are still being built.
std::function<double()>& randomSource() {
  static std::function<double()> source;
  return source;
}

double defaultRandom() {
  static std::mt19937_64 engine{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}

}  // namespace

const PictureFactory PreloaderImages::P1 = embedded("preloader_1.embed.jpg");
const PictureFactory PreloaderImages::P2 = embedded("preloader_2.embed.jpg");
const PictureFactory PreloaderImages::P3 = embedded("preloader_3.embed.jpg");
const PictureFactory PreloaderImages::P4 = embedded("preloader_4.embed.jpg");
const PictureFactory PreloaderImages::P5 = embedded("preloader_5.embed.jpg");
const PictureFactory PreloaderImages::P6 = embedded("preloader_6.embed.jpg");
const PictureFactory PreloaderImages::P7 = embedded("preloader_7.embed.jpg");
const PictureFactory PreloaderImages::P8 = embedded("preloader_8.embed.jpg");
const PictureFactory PreloaderImages::P9 = embedded("preloader_9.embed.jpg");
const PictureFactory PreloaderImages::ERROR = embedded("error.embed.jpg");
const PictureFactory PreloaderImages::Logo = embedded("logo.embed.png");

const std::vector<PictureFactory>& PreloaderImages::images() {
  // The list copies the factories once, so the first call must come after the constants above are
  // initialised; an earlier one would keep empty functions for good.
  static const std::vector<PictureFactory> list{P1, P2, P3, P4, P5, P6, P7, P8, P9};
  return list;
}

void PreloaderImages::setRandomSource(std::function<double()> source) { randomSource() = std::move(source); }

const PictureFactory& PreloaderImages::random() {
  const auto& list = images();
  double r = randomSource() ? randomSource()() : defaultRandom();
  // With nine entries, 0.5 gives 4.5 and so index 4, which is P5; exactly 1 gives 9, which the
  // last line lowers to 8, P9.
  if (!(r >= 0)) r = 0;  // NaN as well
  // A source outside [0, 1) must not index past the list.
  auto index = static_cast<std::size_t>(std::clamp(r, 0.0, 1.0) * double(list.size()));
  return list[std::min(index, list.size() - 1)];
}

}  // namespace vorn::toolkit
