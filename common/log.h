// The context logger of the libraries. Libraries never write to std::cerr themselves; a
// program installs a sink (a terminal, a log file, the host's message channel) and every
// library line goes there with its level and the component that wrote it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qv {

enum class LogLevel { Trace = 0, Debug, Info, Warning, Error };

using LogSink = std::function<void(LogLevel, std::string_view component, std::string_view text)>;

// Installs the process-wide sink; an empty sink restores the default (standard error,
// Info and above). Thread-safe.
void SetLogSink(LogSink sink);
void SetLogLevel(LogLevel minimum);

// A logger bound to one component name ("disk", "stream" ...). Cheap to copy.
class Logger {
 public:
  explicit Logger(std::string component) : component_(std::move(component)) {}
  void Log(LogLevel level, std::string_view text) const;
  void Trace(std::string_view t) const { Log(LogLevel::Trace, t); }
  void Debug(std::string_view t) const { Log(LogLevel::Debug, t); }
  void Info(std::string_view t) const { Log(LogLevel::Info, t); }
  void Warning(std::string_view t) const { Log(LogLevel::Warning, t); }
  void Error(std::string_view t) const { Log(LogLevel::Error, t); }

 private:
  std::string component_;
};

}  // namespace qv
