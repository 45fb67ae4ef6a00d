/*
 * Gives out a sheet's bytes by their offset in the file. With the content all in memory, From only
 * computes a span. Over a file, it moves the unread tail to the front of one buffer, reads on
 * behind it and adds the new bytes to the markup count, giving an empty span once the limit is
 * passed.
 */
#include "engine/content_window.h"

#include <algorithm>
#include <cstring>

namespace hr::engine {

size_t MarkupCount(const char* bytes, size_t size) {
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) count += static_cast<size_t>((bytes[i] == '<') | (bytes[i] == '='));
  return count;
}

ContentWindow::ContentWindow(char* bytes, size_t end) : end_(end), data_(bytes), size_(end) {}

// At least 2, so that half of read_bytes_ is never zero when From works out its room.
ContentWindow::ContentWindow(std::filebuf& file, size_t begin, size_t end, std::span<const char> first,
                             size_t read_bytes, size_t& markup, size_t max_markup)
    : file_(&file), end_(end), read_bytes_(std::max<size_t>(read_bytes, 2)), first_(begin), markup_(&markup),
      max_markup_(max_markup) {
  size_ = std::min(first.size(), end - begin);
  capacity_ = std::max(read_bytes_, size_);
  owned_ = std::make_unique_for_overwrite<char[]>(capacity_);
  data_ = owned_.get();
  std::memcpy(data_, first.data(), size_);
  *markup_ += MarkupCount(data_, size_);
}

std::span<char> ContentWindow::From(size_t at, size_t want) {
  if (file_ && *markup_ > max_markup_) return {};
  const size_t held_end = first_ + size_;
  want = std::min(want, end_ - at);
  // at must lie between first_ and held_end, or these subtractions wrap around.
  if (!file_ || at + want <= held_end) return {data_ + (at - first_), held_end - at};
  // Keep what is still wanted at the front, with room behind it for the rest.
  const size_t kept = held_end - at;
  // With a capacity and read size of 100, a want of 80 needs 130 and the buffer grows to 200.
  if (capacity_ < want + read_bytes_ / 2) {
    capacity_ = std::max(2 * capacity_, want + read_bytes_ / 2);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity_);
    std::memcpy(grown.get(), data_ + (at - first_), kept);
    owned_ = std::move(grown);
    data_ = owned_.get();
  } else {
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(data_, data_ + (at - first_), kept);
  }
  first_ = at;
  size_ = kept;
  const size_t more = std::min(capacity_ - size_, end_ - held_end);
  // The file must still stand at held_end, so nothing else may move it between calls.
  if (file_->sgetn(data_ + size_, static_cast<std::streamsize>(more)) != static_cast<std::streamsize>(more))
    return {};
  *markup_ += MarkupCount(data_ + size_, more);
  size_ += more;
  if (*markup_ > max_markup_) return {};
  return {data_, size_};
}

}  // namespace hr::engine
