// The console backend of the screen tests: a script of keys instead of a
// keyboard, and a record of what was presented instead of a terminal.
#pragma once

#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console_backend.h"

namespace talven::testing {

// Thrown when the program waits for a key and the script has none left, so a
// loop that never ends fails at once instead of hanging.
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("the program waits for a key; the script has none left") {}
};

// What watches the program through the backend, as the fuzzer does: told of
// every read, each key handed over, every wait and the end.
class BackendWatcher {
 public:
  virtual ~BackendWatcher() = default;
  // A read begins: no key of it has been handed over yet.
  virtual void Reading() {}
  // Whether `key`, from the script, is handed over now; a key refused is dropped.
  virtual bool HandingOver(const std::string& key) {
    (void)key;
    return true;
  }
  // The program waits; the script's next batch is released after this, so
  // the watcher may still add to the script.
  virtual void Waiting() {}
  // The program gives the console back.
  virtual void Restoring() noexcept {}
};

class MemoryBackend : public ConsoleBackend {
 public:
  // Each key arrives on its own, once the program waits: a user typing slowly.
  void TypeEach(const std::vector<std::string>& keys);
  // All keys arrive together at the program's next wait: a paste, or keys typed ahead.
  void TypeAtOnce(const std::vector<std::string>& keys);
  // Hands `key` over at the n-th key read (1-based): the surface reads before
  // every console operation, so this is "during the n-th operation". It comes
  // ahead of keys released by the wait before that read.
  void DeliverAtRead(int n, std::string key);

  // Tells `watcher` (or nobody, with nullptr) of what the program does.
  void Watch(BackendWatcher* watcher) { watcher_ = watcher; }
  // Whether frames() keeps every model presented (it does unless told not
  // to); a long run that needs only the last keeps memory flat without.
  void KeepFrames(bool keep) { keepFrames_ = keep; }

  void Present(const ScreenModel& model) override;
  void ReadKeys(std::deque<std::string>& keys) override;
  void WaitForInput() override;
  void DiscardInput() override;
  void Restore() noexcept override;

  int reads() const { return reads_; }
  int presents() const { return presents_; }
  int waits() const { return waits_; }
  int restores() const { return restores_; }
  int discards() const { return discards_; }
  const ScreenModel& presented() const { return presented_; }
  // Every model presented, in order: one per wait, so frame i follows the i-th key typed on its
  // own.
  const std::vector<ScreenModel>& frames() const { return frames_; }

 private:
  std::deque<std::vector<std::string>> batches_;
  std::vector<std::string> ready_;
  std::multimap<int, std::string> deliveries_;
  ScreenModel presented_{};
  std::vector<ScreenModel> frames_;
  BackendWatcher* watcher_ = nullptr;
  bool keepFrames_ = true;
  int reads_ = 0;
  int presents_ = 0;
  int waits_ = 0;
  int restores_ = 0;
  int discards_ = 0;
};

}  // namespace talven::testing
