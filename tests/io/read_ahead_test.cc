#include "io/read_ahead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace echoreap {
namespace {

// Fills `count` bytes at the place Prepare gave with a pattern that tells
// every byte's origin.
void Arrive(ReadAhead& ahead, char* into, size_t count, char first) {
  for (size_t i = 0; i < count; ++i) into[i] = static_cast<char>(first + i % 23);
  ahead.Commit(count);
}

TEST(ReadAhead, KeepsTheUnreadBytesReadsOnAPageBoundaryAndEndsInANul) {
  // (bytes arriving first, bytes taken before the next read, size of the
  // next read): a rest of nothing, of a few bytes, of exactly a page, of
  // more than the block holds (a line longer than a read).
  struct Case {
    size_t first, taken, next;
  } cases[] = {
      {1000, 1000, 4096}, {1000, 990, 4096},   {10000, 5904, 65536},
      {8192, 0, 4096},    {65536, 1, 1 << 20}, {3, 0, 3},
  };
  for (const Case& c : cases) {
    ReadAhead ahead;
    Arrive(ahead, ahead.Prepare(0, c.first), c.first, 'a');
    std::string rest(ahead.data() + c.taken, c.first - c.taken);
    char* into = ahead.Prepare(c.taken, c.next);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(into) % 4096, 0u) << c.first << "/" << c.taken;
    ASSERT_EQ(ahead.size(), rest.size());
    EXPECT_EQ(std::string(ahead.data(), ahead.size()), rest);
    EXPECT_EQ(ahead.data() + ahead.size(), into);
    EXPECT_EQ(*into, '\0');  // the read-ahead is always followed by a NUL
    Arrive(ahead, into, c.next, 'A');
    EXPECT_EQ(ahead.data()[ahead.size()], '\0');
    ASSERT_EQ(ahead.size(), rest.size() + c.next);
    EXPECT_EQ(std::string(ahead.data(), rest.size()), rest);
    EXPECT_EQ(ahead[rest.size()], 'A');
    EXPECT_EQ(ahead[ahead.size() - 1], static_cast<char>('A' + (c.next - 1) % 23));
  }
}

// A block read elsewhere takes the next filling's place: the unread bytes
// lie right before what it holds, however many there are, with a NUL after.
TEST(ReadAhead, AdoptsABlockReadElsewhere) {
  for (size_t rest : {size_t{0}, size_t{100}, ReadAhead::kHead, ReadAhead::kHead + 5000}) {
    ReadAhead ahead;
    const size_t first = rest + 300;
    Arrive(ahead, ahead.Prepare(0, first), first, 'a');
    std::string unread(ahead.data() + 300, rest);
    const size_t count = 7000;
    ReadAhead::Block block;
    block.capacity = ReadAhead::kHead + count + 1;
    block.memory.reset(static_cast<char*>(std::malloc(block.capacity)));
    for (size_t i = 0; i < count; ++i) block.memory.get()[ReadAhead::kHead + i] = 'B';
    std::uint64_t filling = ahead.Filling();
    ahead.Adopt(300, std::move(block), count);
    EXPECT_EQ(ahead.Filling(), filling + 1);
    ASSERT_EQ(ahead.size(), rest + count) << rest;
    EXPECT_EQ(std::string(ahead.data(), rest), unread) << rest;
    EXPECT_EQ(std::string(ahead.data() + rest, count), std::string(count, 'B')) << rest;
    EXPECT_EQ(ahead.data()[ahead.size()], '\0');
  }
}

TEST(ReadAhead, StartsEmpty) {
  ReadAhead ahead;
  EXPECT_TRUE(ahead.empty());
  EXPECT_EQ(ahead.size(), 0u);
  char* into = ahead.Prepare(0, 16);
  EXPECT_TRUE(ahead.empty());
  ahead.Commit(0);
  EXPECT_EQ(ahead.data(), into);
}

}  // namespace
}  // namespace echoreap
