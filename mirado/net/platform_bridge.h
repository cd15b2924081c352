// The live stream client on the platform layer: its dialogs through a UiSink and the proxy
// choice from the registry's Internet settings.
#pragma once

#include "common/platform/registry.h"
#include "common/platform/ui_sink.h"
#include "mirado/net/host_spec.h"
#include "mirado/net/net_ui.h"

namespace qv::net {

// Forwards every message and dialog of the client to `sink` (which must outlive it).
// Thread-safe as the sink is.
class UiSinkNetUi final : public NetUi {
 public:
  explicit UiSinkNetUi(platform::UiSink& sink, std::string caption = "Mirado")
      : sink_(sink), caption_(std::move(caption)) {}
  void ShowMessage(std::string_view text) override;
  std::optional<LoginAnswer> AskLogin(std::string_view serverAddress, std::string_view user) override;
  std::optional<StreamKeyAnswer> AskStreamKey(std::string_view serverName) override;

 private:
  platform::UiSink& sink_;
  std::string caption_;
};

// The proxy of the user's Internet settings; no proxy when the key is missing or unreadable.
ProxyChoice ProxyFromRegistry(const platform::Registry& registry);

}  // namespace qv::net
