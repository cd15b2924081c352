/*
 * Translates between the NetUi types and the platform's request and answer types, adding the
 * caption to every request. ProxyFromRegistry reduces the registry's proxy settings to a
 * ProxyChoice.
 */
#include "mirado/net/platform_bridge.h"

namespace qv::net {

void UiSinkNetUi::ShowMessage(std::string_view text) {
  // Every message gets an OK button and the warning icon.
  sink_.ShowMessage(text, caption_, platform::kMbOk | platform::kMbIconWarning);
}

std::optional<LoginAnswer> UiSinkNetUi::AskLogin(std::string_view serverAddress, std::string_view user) {
  platform::LoginRequest request;
  request.caption = caption_;
  request.address = std::string(serverAddress);
  request.user = std::string(user);
  // The remember box is always offered; the answer's user, password and remember flag are copied
  // unchanged.
  request.offerRemember = true;
  auto answer = sink_.AskLogin(request);
  if (!answer) return std::nullopt;
  return LoginAnswer{answer->user, answer->password, answer->remember};
}

std::optional<StreamKeyAnswer> UiSinkNetUi::AskStreamKey(std::string_view serverName) {
  platform::StreamKeyRequest request;
  request.caption = caption_;
  request.serverName = std::string(serverName);
  auto answer = sink_.AskStreamKey(request);
  if (!answer) return std::nullopt;
  // The key is passed on as typed; cutting it to 8 characters happens in the session.
  return StreamKeyAnswer{answer->key, answer->save};
}

ProxyChoice ProxyFromRegistry(const platform::Registry& registry) {
  auto settings = ReadProxySettings(registry);
  // Missing or unreadable settings give a default-constructed ProxyChoice.
  if (!settings) return {};
  return {settings->enabled, settings->server};
}

}  // namespace qv::net
