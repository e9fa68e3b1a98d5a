#pragma once
// What the fault modes do to a request's connection beyond what cpp-httplib
// offers: find its socket, end a body by closing, hold it without sending,
// reset it. cpp-httplib does not hand the socket to a handler or a content
// provider, so it is found by the request's local and remote address.

#include <httplib.h>

namespace vorn::devserver {

// The descriptor of the request's connection, or -1.
int connectionFd(const httplib::Request& req);

// Holds the connection without sending until the client closes it (or ten
// minutes pass, so a forgotten client does not hold a worker for ever).
void stallUntilClientLeaves(const httplib::Request& req, httplib::DataSink& sink);

// Aborts the connection with a reset (RST), once what was written is out.
// logLine hears when the connection was not found.
void resetConnection(const httplib::Request& req, void (*logLine)(const std::string&));

// Ends a body without length by closing our side of the connection.
void endByClose(const httplib::Request& req, void (*logLine)(const std::string&));

// The addresses of a request, for the helpers above once the handler has
// returned (a content provider outlives the request object).
httplib::Request connectionOf(const httplib::Request& req);

}  // namespace vorn::devserver
