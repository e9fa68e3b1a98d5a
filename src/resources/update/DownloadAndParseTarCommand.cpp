#include "resources/update/DownloadAndParseTarCommand.h"

#include "platform/events/ErrorEvent.h"
#include "platform/events/ProgressEvent.h"
#include "platform/log/DebugConsole.h"
#include "platform/loop/Timer.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLStream.h"
#include "resources/update/UpdateStats.h"
#include "resources/tar/StreamTarParser.h"
#include "resources/tar/TarParserEvent.h"
#include "core/Tracer.h"

namespace vorn::resources {

using platform::DebugConsole;
using platform::ErrorEvent;
using platform::Event;
using core::Tracer;

DownloadAndParseTarCommand::DownloadAndParseTarCommand(std::string path, std::shared_ptr<Names> files)
    : path_(std::move(path)), files_(files ? std::move(files) : std::make_shared<Names>()) {}

DownloadAndParseTarCommand::DownloadAndParseTarCommand(std::string path, Names files)
    : DownloadAndParseTarCommand(std::move(path), std::make_shared<Names>(std::move(files))) {}

DownloadAndParseTarCommand::~DownloadAndParseTarCommand() {
  // Listeners go first, so nothing the stream or the timer does while they
  // are torn down reaches this half-destroyed command.
  listeners_.reset();
  if (stream_) stream_->close();
}

void DownloadAndParseTarCommand::execute() {
  if (finished_) {
    // Stopped before its turn: a sequence that reaches it now is moved on by
    // the repeated report at once, and no request is made for names nobody
    // listens for any more.
    finish(true);
    return;
  }
  if (state() != State::Created) return;
  markRunning();

  total = static_cast<std::int32_t>(files_->size());
  // Every asked entry at the most it may be, its header and padding, and the
  // closing blocks with the rest of a 10 kB record (what tar writes at the end).
  budget_ = 10240;
  for (const auto& name : *files_) budget_ += 512 + (limitOf(name) + 511) / 512 * 512;

  // The names are needed for nothing else once they are in the request:
  // they go into it rather than being copied (tens of thousands of names
  // are megabytes), unless someone else holds them too.
  platform::URLRequest request(path_, platform::URLRequest::Method::Post);
  request.form.reserve(files_->size());
  const bool own = files_.use_count() == 1;
  for (auto& name : *files_) {
    if (own)
      request.addField("file", std::move(name));
    else
      request.addField("file", name);
  }
  files_ = std::make_shared<Names>();

  if (timeOutDelay > 0) {
    timer_ = std::make_unique<platform::Timer>(timeOutDelay, 1);
    listeners_.listen(*timer_, platform::TimerEvent::TIMER, [this](Event& e) { timeOut(e); });
    timer_->start();
  }
  // Started by the first bytes: until then the inactivity time-out is the
  // bound, and the time the server takes to begin is not held against it.
  if (limits.minBytesPerSecond > 0 && limits.rateWindowMs > 0) {
    rateTimer_ = std::make_unique<platform::Timer>(limits.rateWindowMs, 0);
    listeners_.listen(*rateTimer_, platform::TimerEvent::TIMER, [this](Event&) { rateCheck(); });
  }

  stream_ = std::make_shared<platform::URLStream>();
  listeners_.listen(*stream_, Event::OPEN, [this](Event&) { streamOpen(); });
  listeners_.listen(*stream_, platform::ProgressEvent::PROGRESS, [this](Event&) { streamProgress(); });
  listeners_.listen(*stream_, Event::COMPLETE, [](Event&) {
    // The end of the response is not the end of the archive: a response cut
    // short is ended by the time-out, a complete one by its end block.
    DebugConsole::write("StreamTarLoader.stream_completeHandler");
  });
  listeners_.listen(*stream_, ErrorEvent::IO_ERROR, [this](Event& e) { streamError(e); });
  // A TLS failure ends the stream as surely as an I/O error; waiting for the
  // time-out would only delay the same end and misreport it as a time-out.
  listeners_.listen(*stream_, ErrorEvent::SECURITY_ERROR, [this](Event& e) { streamError(e); });
  auto keep = shared_from_this();
  stream_->load(request);
}

void DownloadAndParseTarCommand::stop() { finish(true); }

void DownloadAndParseTarCommand::hold() {
  if (held_ || finished_) return;
  held_ = true;
  if (parser_) parser_->hold();
  // Both measure the server; while held, the server is waiting for us.
  if (timer_) timer_->stop();
  if (rateTimer_) rateTimer_->stop();
}

void DownloadAndParseTarCommand::release() {
  if (!held_) return;
  held_ = false;
  if (finished_) return;
  auto keep = shared_from_this();
  restartTimer();
  if (rateTimer_ && rateStarted_) {
    rateTimer_->reset();
    windowStart_ = stream_ ? stream_->bytesLoaded() : 0;
    rateTimer_->start();
  }
  if (auto parser = parser_) parser->release();
}

void DownloadAndParseTarCommand::createParser() {
  parser_ = std::make_shared<StreamTarParser>(stream_, checkRecursive);
  if (held_) parser_->hold();
  parser_->setEntryLimit([this](const TarFile& f) { return limitOf(f.name); });
  listeners_.listen<TarParserEvent>(*parser_, TarParserEvent::FILE_PARSED, [this](TarParserEvent& e) { fileParsed(e); });
  listeners_.listen<TarParserEvent>(*parser_, TarParserEvent::FILE_REFUSED, [this](TarParserEvent& e) {
    Tracer::add("DownloadAndParseTarCommand: the entry " + e.file()->name + " claims " +
                std::to_string(e.file()->size) + " bytes, more than the " + std::to_string(limitOf(e.file()->name)) +
                " it may have; skipped");
    auto copy = e.clone();
    dispatchEvent(*copy);
  });
  listeners_.listen(*parser_, TarParserEvent::ARCHIVE_PARSED, [this](Event&) { finish(true); });
}

void DownloadAndParseTarCommand::streamOpen() {
  if (finished_ || parser_) return;
  // Created before any byte is read, so its first attempt finds nothing.
  createParser();
}

void DownloadAndParseTarCommand::streamProgress() {
  if (finished_) return;
  auto keep = shared_from_this();
  if (!held_) restartTimer();
  if (rateTimer_ && !rateStarted_ && !held_ && stream_->bytesLoaded() > 0) {
    rateStarted_ = true;
    rateTimer_->start();
  }
  if (stream_->bytesLoaded() > budget_) {
    giveUp("the response is past the " + std::to_string(budget_) + " bytes the files asked for could need");
    return;
  }
  if (!parser_) createParser();
  auto parser = parser_;
  parser->recursiveRead();
}

std::uint64_t DownloadAndParseTarCommand::limitOf(std::string_view name) const {
  return entryLimit ? entryLimit(name) : limits.entryCap;
}

void DownloadAndParseTarCommand::rateCheck() {
  if (finished_ || held_) return;
  const std::uint64_t now = stream_ ? stream_->bytesLoaded() : 0;
  const std::uint64_t got = now - windowStart_;
  windowStart_ = now;
  if (got * 1000 >= std::uint64_t(limits.minBytesPerSecond) * limits.rateWindowMs) return;
  auto keep = shared_from_this();
  giveUp(std::to_string(got) + " bytes in " + std::to_string(limits.rateWindowMs) + " ms, below " +
         std::to_string(limits.minBytesPerSecond) + " bytes a second");
}

void DownloadAndParseTarCommand::giveUp(const std::string& why) {
  auto keep = shared_from_this();
  Tracer::add("StreamTarLoader.timeOutHandler", why);
  UpdateStats::send(UpdateStats::TAR_TIMEOUT_ERROR);
  finish(true);
}

void DownloadAndParseTarCommand::restartTimer() {
  if (!timer_) return;
  timer_->reset();
  timer_->start();
}

void DownloadAndParseTarCommand::streamError(Event& event) {
  auto keep = shared_from_this();
  Tracer::add("StreamTarLoader.stream_errorHandler", event);
  finish(true);
}

void DownloadAndParseTarCommand::timeOut(Event& event) {
  auto keep = shared_from_this();
  Tracer::add("StreamTarLoader.timeOutHandler", event);
  UpdateStats::send(UpdateStats::TAR_TIMEOUT_ERROR);
  finish(true);
}

void DownloadAndParseTarCommand::fileParsed(TarParserEvent& event) {
  auto keep = shared_from_this();
  --total;
  auto copy = event.clone();
  dispatchEvent(*copy);
}

void DownloadAndParseTarCommand::finish(bool complete) {
  auto keep = weak_from_this().lock();
  if (finished_ || reporting_) {
    DebugConsole::write("!!!!!!!!!!!!!! упячка DownloadAndParseTarCommand.finish(complete)");
    reportCompleteAgain();
    return;
  }
  reporting_ = true;
  listeners_.reset();
  if (timer_) timer_->stop();
  timer_.reset();
  if (rateTimer_) rateTimer_->stop();
  rateTimer_.reset();
  // The parser may be the caller (its end of archive, or an owner stopping
  // from a "fileParsed" listener); it is built to be dropped inside its own
  // dispatch and stops reading then.
  parser_.reset();
  if (stream_ && stream_->connected()) stream_->close();
  if (complete)
    notifyComplete();
  else
    notifyFail("DownloadAndParseTarCommand");
  finished_ = true;
  reporting_ = false;
}

}  // namespace vorn::resources
