// relay.h - a few slots handed from one thread to the next, in order.
//
// The producer fills a free slot and hands it on; the consumer takes the
// slots in the order handed on and frees each when done. Either waits only
// when it must, the producer when every slot is in use, the consumer when
// none is waiting, and then until half of them are ready for it. The slots
// are made once, so memory stays the same however many pass through.
//
//   Relay<Frame, 8> relay;                     // one producer, one consumer
//   producer:  Frame& f = relay.fill(); ...; relay.handOn();   ...  relay.close();
//   consumer:  while (Frame* f = relay.take()) { ...; relay.release(); }
#pragma once

#include <array>
#include <condition_variable>
#include <mutex>

namespace capture {

template <class Slot, int kSlots>
class Relay {
 public:
  // The producer's next slot, once it is free; it belongs to the producer
  // until handOn().
  Slot& fill() {
    std::unique_lock lock(mutex_);
    if (handedOn_ - released_ == kSlots) {
      producerWaits_ = true;
      producerTurn_.wait(lock, [this] { return handedOn_ - released_ <= kSlots - kBatch; });
      producerWaits_ = false;
    }
    return slots_[static_cast<std::size_t>(handedOn_ % kSlots)];
  }
  void handOn() {
    std::unique_lock lock(mutex_);
    ++handedOn_;
    const bool wake = consumerWaits_ && handedOn_ - taken_ >= kBatch;
    lock.unlock();
    if (wake) consumerTurn_.notify_one();
  }
  // No slot will be handed on any more.
  void close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
    }
    consumerTurn_.notify_one();
  }

  // The consumer's next slot, once handed on; nullptr once closed and every
  // slot handed on is taken. It belongs to the consumer until release().
  Slot* take() {
    std::unique_lock lock(mutex_);
    if (taken_ == handedOn_ && !closed_) {
      consumerWaits_ = true;
      consumerTurn_.wait(lock, [this] { return handedOn_ - taken_ >= kBatch || closed_; });
      consumerWaits_ = false;
    }
    if (taken_ == handedOn_) return nullptr;
    return &slots_[static_cast<std::size_t>(taken_++ % kSlots)];
  }
  void release() {
    std::unique_lock lock(mutex_);
    ++released_;
    const bool wake = producerWaits_ && handedOn_ - released_ <= kSlots - kBatch;
    lock.unlock();
    if (wake) producerTurn_.notify_one();
  }

  // Back to empty and open; only while neither side is using it.
  void reset() {
    const std::lock_guard lock(mutex_);
    handedOn_ = taken_ = released_ = 0;
    closed_ = false;
  }

  std::array<Slot, kSlots>& slots() { return slots_; }

 private:
  // A side that had to wait is woken only once half the slots are ready for
  // it, so that the two threads do not wake each other for every slot.
  static constexpr int kBatch = kSlots / 2 > 0 ? kSlots / 2 : 1;

  std::array<Slot, kSlots> slots_{};
  int handedOn_ = 0;
  int taken_ = 0;
  int released_ = 0;
  bool closed_ = false;
  bool producerWaits_ = false;
  bool consumerWaits_ = false;
  std::mutex mutex_;
  std::condition_variable producerTurn_;
  std::condition_variable consumerTurn_;
};

}  // namespace capture
