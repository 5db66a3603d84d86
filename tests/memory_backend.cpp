/*
 * Keys pass through stores: batches queue up, WaitForInput moves the front one into ready_, and
 * the next ReadKeys hands it over and empties it. Deliveries bypass the queue, being matched by
 * read number. Counters rise before the watcher is called, so it sees the current call counted.
 */
#include "tests/memory_backend.h"

namespace talven::testing {

void MemoryBackend::TypeEach(const std::vector<std::string>& keys) {
  for (const auto& key : keys) batches_.push_back({key});
}

void MemoryBackend::TypeAtOnce(const std::vector<std::string>& keys) {
  batches_.push_back(keys);
}

void MemoryBackend::DeliverAtRead(int n, std::string key) {
  deliveries_.emplace(n, std::move(key));
}

void MemoryBackend::Present(const ScreenModel& model) {
  presented_ = model;
  if (keepFrames_) frames_.push_back(model);
  ++presents_;
}

void MemoryBackend::ReadKeys(std::deque<std::string>& keys) {
  ++reads_;
  if (watcher_ != nullptr) watcher_->Reading();
  // Most reads find nothing: they cost no more than the look.
  if (deliveries_.empty() && ready_.empty()) return;
  const auto handOver = [&](std::string& key) {
    if (watcher_ == nullptr || watcher_->HandingOver(key)) keys.push_back(std::move(key));
  };
  // reads_ has already been raised, so n = 1 matches the first read; a number already passed is
  // never matched.
  const auto [first, last] = deliveries_.equal_range(reads_);
  for (auto it = first; it != last; ++it) handOver(it->second);
  deliveries_.erase(first, last);
  for (auto& key : ready_) handOver(key);
  ready_.clear();
}

// Keys that have arrived are gone; those still to be typed are not.
void MemoryBackend::DiscardInput() {
  ++discards_;
  ready_.clear();
  deliveries_.clear();
}

void MemoryBackend::Restore() noexcept {
  ++restores_;
  if (watcher_ != nullptr) watcher_->Restoring();
}

void MemoryBackend::WaitForInput() {
  ++waits_;
  if (watcher_ != nullptr) watcher_->Waiting();
  // Checked after the watcher's call, so a batch it adds there still prevents the throw.
  if (batches_.empty()) throw ScriptExhausted();
  ready_ = std::move(batches_.front());
  batches_.pop_front();
}

}  // namespace talven::testing
