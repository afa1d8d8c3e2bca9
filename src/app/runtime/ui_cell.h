// Records owned by the user-interface thread, reached through a borrow:
// any number of readers or one writer at a time. A borrow against that rule
// is a programming fault and stops the process, since the code that holds
// the first borrow would otherwise see its record change under it. Every
// operation borrows, works, and releases before it calls anything that may
// borrow the same record.
//
// `thread_record<T>()` gives the calling thread's instance, built on first
// use; using it while the thread runs its exit destructors stops the process.
#pragma once

#include <string>
#include <utility>

#include "shim/fatal.h"
#include "shim/type_name.h"

namespace kelv::app::runtime {

inline constexpr const char* kBorrowFailure = "emprunt refusé : ";
inline constexpr const char* kDestroyedRecord = "valeur du fil détruite : ";

template <class T>
class UiCell {
 public:
  UiCell() = default;
  template <class... A>
  explicit UiCell(std::in_place_t, A&&... a) : value_(std::forward<A>(a)...) {}
  UiCell(const UiCell&) = delete;
  UiCell& operator=(const UiCell&) = delete;

  class Ref {
   public:
    explicit Ref(const UiCell& c) : cell_(&c) { ++c.readers_; }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { --cell_->readers_; }
    const T& operator*() const { return cell_->value_; }
    const T* operator->() const { return &cell_->value_; }

   private:
    const UiCell* cell_;
  };

  class RefMut {
   public:
    explicit RefMut(UiCell& c) : cell_(&c) { c.writing_ = true; }
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    ~RefMut() { cell_->writing_ = false; }
    T& operator*() const { return cell_->value_; }
    T* operator->() const { return &cell_->value_; }

   private:
    UiCell* cell_;
  };

  Ref borrow() const {
    if (writing_) fail("déjà emprunté en écriture");
    return Ref(*this);
  }

  RefMut borrow_mut() {
    if (writing_ || readers_ > 0) fail("déjà emprunté");
    return RefMut(*this);
  }

  // Runs f with the record borrowed for reading, then for writing.
  template <class F>
  decltype(auto) with(F&& f) const {
    auto r = borrow();
    return std::forward<F>(f)(*r);
  }
  template <class F>
  decltype(auto) with_mut(F&& f) {
    auto r = borrow_mut();
    return std::forward<F>(f)(*r);
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    shim::fatal(std::string(kBorrowFailure) + what + " : " + std::string(shim::type_name_v<T>));
  }

  T value_{};
  mutable int readers_ = 0;
  bool writing_ = false;
};

namespace detail {
enum class RecordState : unsigned char { NotCreated, Live, Destroyed };

template <class T>
struct RecordHolder {
  UiCell<T> cell;
  static inline thread_local RecordState state = RecordState::NotCreated;  // trivially destroyed
  RecordHolder() { state = RecordState::Live; }
  ~RecordHolder() { state = RecordState::Destroyed; }
};
}  // namespace detail

template <class T>
UiCell<T>& thread_record() {
  using H = detail::RecordHolder<T>;
  if (H::state == detail::RecordState::Destroyed) {
    shim::fatal(std::string(kDestroyedRecord) + std::string(shim::type_name_v<T>));
  }
  static thread_local H holder;
  return holder.cell;
}

}  // namespace kelv::app::runtime
