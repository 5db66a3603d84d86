/*
 * Plays a key script and records frames and calls. A wait moves the front batch into ready_, and
 * the next read hands it over, so keys typed in one batch arrive together.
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
  frames_.push_back(model);
  ++presents_;
}

void MemoryBackend::ReadKeys(std::deque<std::string>& keys) {
  ++reads_;
  // reads_ is raised first and never falls, so the n-th read finds n and each delivery is handed
  // over once.
  const auto [first, last] = deliveries_.equal_range(reads_);
  for (auto it = first; it != last; ++it) keys.push_back(it->second);
  for (auto& key : ready_) keys.push_back(std::move(key));
  ready_.clear();
}

// Keys that have arrived are gone; those still to be typed are not.
void MemoryBackend::DiscardInput() {
  ++discards_;
  ready_.clear();
  deliveries_.clear();
}

void MemoryBackend::WaitForInput() {
  ++waits_;
  // Counted above even when this throws.
  if (batches_.empty()) throw ScriptExhausted();
  ready_ = std::move(batches_.front());
  batches_.pop_front();
}

}  // namespace talven::testing
