#pragma once
// Pictures packaged with the application (below the application directory),
// decoded on the spot. A picture that is missing or damaged gives null and a
// log line: the screens that show one still work without it.

#include <memory>
#include <string>

namespace vorn::platform {
class BitmapData;
}

namespace vorn::app {

std::shared_ptr<platform::BitmapData> loadPackagedPicture(const std::string& relativePath);

}  // namespace vorn::app
