/*
 * Keeps the host-wide state: it checks origins against the actual port and the allowed list, holds
 * weak pointers to open WebSocket sessions, and keeps a queue of retired controls. The teardown
 * thread, started in the constructor, drains that queue. Retire posts a control to the queue, and
 * Join closes it and waits for the thread.
 */
#include "mirado/host/shared_state.h"

#include <algorithm>
#include <cctype>

#include "mirado/host/control_link.h"
#include "mirado/host/websocket_session.h"

namespace qv::host {
namespace {

std::string Normalised(std::string_view origin) {
  std::string out(origin);
  while (!out.empty() && out.back() == '/') out.pop_back();
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

SharedState::SharedState(HostOptions options)
    : options_(std::move(options)), port_(options_.port), teardown_([this] { RunTeardown(); }) {}

SharedState::~SharedState() { Join(); }

bool SharedState::OriginAllowed(std::string_view origin) const {
  const std::string o = Normalised(origin);
  if (o.empty()) return false;
  const std::string port = std::to_string(port_.load());
  if (o == "http://127.0.0.1:" + port || o == "http://localhost:" + port) return true;
  return std::any_of(options_.allowedOrigins.begin(), options_.allowedOrigins.end(),
                     [&](const std::string& allowed) { return Normalised(allowed) == o; });
}

void SharedState::Retire(std::shared_ptr<ControlLink> link) {
  if (!link) return;
  link->Shutdown();  // questions answered at once, before the teardown thread gets to it
  // Post fails once Join has closed the queue, and that case is only logged.
  if (!retired_.Post(std::move(link))) log_.Warning("a control closed after the host stopped");
}

void SharedState::Register(std::weak_ptr<WebsocketSession> session) {
  std::lock_guard lock(sessionsMutex_);
  // Expired entries are pruned on each registration, so the list does not keep growing with closed
  // pages.
  std::erase_if(sessions_, [](const auto& s) { return s.expired(); });
  sessions_.push_back(std::move(session));
}

void SharedState::EndSessions() {
  std::vector<std::weak_ptr<WebsocketSession>> sessions;
  {
    std::lock_guard lock(sessionsMutex_);
    // The list is swapped out under the lock and End runs outside it, so End never runs with
    // sessionsMutex_ held.
    sessions.swap(sessions_);
  }
  for (auto& weak : sessions)
    if (auto session = weak.lock()) session->End();
}

void SharedState::Join() {
  retired_.Close();
  if (teardown_.joinable()) teardown_.join();
}

void SharedState::RunTeardown() {
  // Each popped value holds a control's pointer, and resetting it here runs the destruction on
  // this thread if the queue held the last reference.
  while (auto link = retired_.Pop()) {
    link->reset();  // the control's stop sequence runs here
    log_.Info("a page closed: its control stopped");
  }
}

}  // namespace qv::host
