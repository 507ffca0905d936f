// A vector that keeps up to N elements in place and only goes to the heap
// beyond them: the scratch lists of the mode naming and tracking, which hold
// one entry per eigenvalue (eight for a full model), without an allocation
// per case.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace linstab {

template <class T, std::size_t N>
class SmallVector {
 public:
  SmallVector() = default;
  explicit SmallVector(std::size_t n, const T& value = T{}) { assign(n, value); }
  SmallVector(const SmallVector&) = default;
  SmallVector& operator=(const SmallVector&) = default;

  void assign(std::size_t n, const T& value) {
    if (n <= N) {
      for (std::size_t i = 0; i < n; ++i) inline_[i] = value;
      heap_.clear();
      on_heap_ = false;
    } else {
      heap_.assign(n, value);
      on_heap_ = true;
    }
    size_ = n;
  }
  void push_back(T x) { emplace_back() = std::move(x); }
  // A new element at the end, value-initialised in place, or a reused
  // in-place slot reset to T{}.
  T& emplace_back() {
    if (!on_heap_ && size_ < N) {
      inline_[size_] = T{};
      return inline_[size_++];
    }
    if (!on_heap_) {
      heap_.reserve(2 * N);
      for (std::size_t i = 0; i < size_; ++i) heap_.push_back(std::move(inline_[i]));
      on_heap_ = true;
    }
    ++size_;
    return heap_.emplace_back();
  }
  void clear() {
    size_ = 0;
    heap_.clear();
    on_heap_ = false;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return on_heap_ ? heap_.data() : inline_.data(); }
  const T* data() const { return on_heap_ ? heap_.data() : inline_.data(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& front() { return data()[0]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

 private:
  std::array<T, N> inline_{};
  std::vector<T> heap_;
  std::size_t size_ = 0;
  bool on_heap_ = false;
};

// Sorts [first, last) by `less`, keeping equal elements in their order,
// without the temporary buffer std::stable_sort allocates: for the few
// elements of a case's modes.
template <class It, class Less>
void stable_insertion_sort(It first, It last, Less less) {
  for (It i = first; i != last; ++i) {
    auto x = std::move(*i);
    It j = i;
    for (; j != first && less(x, *(j - 1)); --j) *j = std::move(*(j - 1));
    *j = std::move(x);
  }
}

}  // namespace linstab
