#pragma once
// The font module's main class. Constructing it registers the packed Open
// Sans faces with the text system under the families every format of the
// launcher names:
//   "Open Sans"            regular, and bold for formats with bold set
//   "Open Sans Light"      light
//   "Open Sans Extrabold"  extra bold
// The runtime knew two embedded forms of the faces (one for classic text
// fields, one for the newer text engine, the latter regular and bold only);
// this text system has one, so each face is packed and registered once and
// serves both: faceNames() lists the six embedded faces and which packed
// file each one is.

#include <string>
#include <vector>

#include "platform/modules/ClassSpace.h"

namespace vorn::modules::opensans {

class OpenSans : public platform::Object {
 public:
  static constexpr const char* CLASS_NAME = "OpenSans";

  // Throws std::invalid_argument when a packed face cannot be read.
  OpenSans();

  struct EmbeddedFace {
    std::string name;    // "OpenSansRegularDF3", ...
    std::string family;  // the family it is registered under
    bool bold;
    std::string file;    // the packed file
  };
  static std::vector<EmbeddedFace> faceNames();

  // Registers the faces (again); what the constructor does.
  static void registerFaces();
};

}  // namespace vorn::modules::opensans
