// The bytes of a sheet's content as its pieces are parsed: all of them in
// memory, or a window over the file that moves on with the pieces, so a
// template of many megabytes is never held whole and every piece is parsed
// from memory the read has just warmed.
#pragma once

#include <cstddef>
#include <fstream>
#include <memory>
#include <span>

namespace hr::engine {

class ContentWindow {
 public:
  // The content is bytes[begin, end), all in memory.
  ContentWindow(char* bytes, size_t end);
  // The content is the file's bytes [begin, end), read as asked. The window
  // starts out holding first (the file's bytes from begin on, as read before)
  // and reads on from where the file stands, read_bytes or more at a time;
  // markup counts "<" and "=" of every byte it takes in.
  ContentWindow(std::filebuf& file, size_t begin, size_t end, std::span<const char> first, size_t read_bytes,
                size_t& markup, size_t max_markup);

  // The bytes from at on (at is an offset in the file, never before an
  // earlier call's): at least want of them, or all up to the end. What an
  // earlier call answered is no longer valid. Empty when the file could not
  // be read as measured or its markup passed max_markup.
  std::span<char> From(size_t at, size_t want);

 private:
  std::filebuf* file_ = nullptr;
  size_t end_;
  std::unique_ptr<char[]> owned_;
  char* data_;          // holds the bytes [first_, first_ + size_)
  size_t capacity_ = 0;  // of owned_
  size_t read_bytes_ = 0;
  size_t first_ = 0, size_ = 0;
  size_t* markup_ = nullptr;
  size_t max_markup_ = 0;
};

// "<" and "=" together, in one pass over the bytes.
size_t MarkupCount(const char* bytes, size_t size);

}  // namespace hr::engine
