/*
 * Each call writes one line to the "ui" logger: messages at warning level, dialog requests at info
 * level with the address or server name. Both dialogs return nullopt, so callers take their
 * dismissed path.
 */
#include "mirado/net/net_ui.h"

#include "common/log.h"

namespace qv::net {

void LoggingNetUi::ShowMessage(std::string_view text) { Logger("ui").Warning(text); }

std::optional<LoginAnswer> LoggingNetUi::AskLogin(std::string_view serverAddress, std::string_view) {
  Logger("ui").Info("login asked for " + std::string(serverAddress) + ": dismissed");
  return std::nullopt;
}

std::optional<StreamKeyAnswer> LoggingNetUi::AskStreamKey(std::string_view serverName) {
  Logger("ui").Info("stream key asked for " + std::string(serverName) + ": dismissed");
  return std::nullopt;
}

}  // namespace qv::net
