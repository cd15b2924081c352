// One blocking job at a time on a thread of its own (a login and configuration, a search page),
// its result handed back to the user-interface thread through a queued call, so that no
// widget is ever touched from the job's thread.
//
// Threads: Run and busy() on the owner's (user-interface) thread. The destructor waits for a
// running job; the jobs given here end within the network time limits or when cancelled.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <thread>

namespace qv::player::ui {

class BackgroundWorker {
 public:
  explicit BackgroundWorker(QObject* context) : context_(context) {}
  ~BackgroundWorker() { Join(); }
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  bool busy() const { return busy_; }

  // Runs `work` on the worker thread, then `done` with its result on the context's thread
  // (dropped when the context is gone by then). Refused (false) while a job runs.
  template <class T>
  bool Run(std::function<T()> work, std::function<void(T&)> done) {
    if (busy_) return false;
    Join();
    busy_ = true;
    QObject* context = context_;
    bool* busy = &busy_;
    thread_ = std::thread([context, busy, work = std::move(work), done = std::move(done)] {
      auto result = std::make_shared<T>(work());
      QMetaObject::invokeMethod(
          context,
          [busy, result, done] {
            *busy = false;
            done(*result);
          },
          Qt::QueuedConnection);
    });
    return true;
  }

 private:
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  QObject* context_;
  bool busy_ = false;  // user-interface thread only
  std::thread thread_;
};

}  // namespace qv::player::ui
