#pragma once
// Fault modes for the requests other than the bundle, from the server's
// --fault values of the form MODE@KIND:
//
//   refuse@KIND       the connection is reset as soon as the request is read,
//                     before any answer (what a client sees of a server that
//                     will not take the request)
//   status:CODE@KIND  that HTTP status and a short text
//   garbage@KIND      status 200 and an HTML error page (neither XML, JSON,
//                     gzip, tar nor a module)
//   cut:N@KIND        the first N bytes of the real answer, then the
//                     connection closes (no length: the answer completes
//                     normally, cut short)
//   stall:N@KIND      the first N bytes, then nothing, the connection open
//                     until the client goes away
//
// KIND names a request the launcher makes: version (version.xml), map
// (rewriterMobile.js), levels (rewriterMobile_N.js and its .gz), strings
// (the stored file of "locale.js"), module (the stored files of
// "VornMobileClasses.swf" and its ".sig"), file (any other file of the
// content folder), signin, nick and create (the sign-in, nickname check and
// creation requests). "@bundle" is the bundle's own modes (BundleFaults.h).
// One fault per kind; a fault holds for every request of its kind.

#include <httplib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vorn::devserver {

struct RequestFault {
  enum class Mode { Refuse, Status, Garbage, Cut, Stall };
  Mode mode = Mode::Status;
  int status = 0;
  std::uint64_t after = 0;  // bytes before the cut or the stall
};

class RequestFaults {
 public:
  static const std::vector<std::string>& kinds();
  // The value names a kind other than the bundle.
  static bool isScoped(const std::string& value);

  // Throws std::invalid_argument naming the bad value.
  static RequestFaults parse(const std::vector<std::string>& values);

  bool empty() const { return byKind_.empty(); }
  bool covers(const std::string& kind) const { return byKind_.count(kind) > 0; }
  std::string describe() const;

  // Answers the request with the fault of its kind, if that kind has one,
  // in place of body (what the route would have answered) and returns true;
  // returns false and leaves res alone otherwise.
  bool apply(const std::string& kind, const httplib::Request& req, httplib::Response& res, const std::string& body,
             const std::string& contentType) const;

  static constexpr const char* GARBAGE_PAGE =
      "<html><head><title>503</title></head><body><p>The service is having a rest<br></body></html>\n";

 private:
  std::map<std::string, RequestFault> byKind_;
};

}  // namespace vorn::devserver
