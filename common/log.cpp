/*
 * Sends library log lines to one process-wide sink, or to standard error as "[level] component:
 * text" when none is installed. A line below the minimum level is dropped before any locking.
 */
#include "common/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace qv {
namespace {

std::mutex g_mutex;
LogSink g_sink;
std::atomic<int> g_level{static_cast<int>(LogLevel::Info)};

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "trace";
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

void SetLogSink(LogSink sink) {
  std::lock_guard lock(g_mutex);
  g_sink = std::move(sink);
}

void SetLogLevel(LogLevel minimum) { g_level = static_cast<int>(minimum); }

void Logger::Log(LogLevel level, std::string_view text) const {
  if (static_cast<int>(level) < g_level.load()) return;
  // The sink runs under this non-recursive mutex, so lines from different threads never
  // interleave, but a sink that logs through a Logger would block here.
  std::lock_guard lock(g_mutex);
  if (g_sink) {
    g_sink(level, component_, text);
    return;
  }
  std::fprintf(stderr, "[%s] %s: %.*s\n", LevelName(level), component_.c_str(),
               static_cast<int>(text.size()), text.data());
}

}  // namespace qv
