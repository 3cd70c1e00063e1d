// The kill queue's lookup: which slot an area's tag takes, in which order,
// and what emptied slots do.
#include "retire/queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace echoreap {
namespace {

KillQueue QueueOf(const std::vector<std::string>& lines) {
  KillQueue queue;
  for (const std::string& line : lines) queue.AddRead(line);
  return queue;
}

TEST(KillQueueFind, TakesTheTagItselfOrTheTagFollowedByABlank) {
  struct Case {
    std::vector<std::string> lines;
    std::string tag;
    size_t slot;
  };
  const size_t none = KillQueue::kNone;
  const Case cases[] = {
      {{"ABC 12-01-2026"}, "ABC", 0},
      {{"ABC"}, "ABC", 0},               // no date: the seen text is the tag
      {{"ABC   12-01-2026"}, "ABC", 0},  // more than one blank
      {{"ABC "}, "ABC", 0},              // trailing blank kept from the file
      // Another area whose tag begins with this one's is not this area.
      {{"ABCD 12-01-2026"}, "ABC", none},
      {{"ABCD 12-01-2026", "ABC 12-05-2026"}, "ABC", 1},
      {{"ABC 12-05-2026", "ABCD 12-01-2026"}, "ABCD", 1},
      {{"ABC.X 12-01-2026"}, "ABC", none},
      {{"ABC\t12-01-2026"}, "ABC", none},  // a tab is no blank
      // Neither is an area whose tag is the beginning of this one's.
      {{"AB 12-01-2026"}, "ABC", none},
      {{"", "ABC 12-01-2026"}, "ABC", 1},  // an empty line's slot never matches
      {{"ABC 12-01-2026"}, "", none},
      {{"ABC 12-01-2026"}, "abc", none},  // tags arrive upper-cased; no folding here
  };
  for (const Case& c : cases) {
    KillQueue queue = QueueOf(c.lines);
    EXPECT_EQ(queue.Find(c.tag), c.slot) << "tag '" << c.tag << "' in '" << c.lines.back() << "'";
  }
}

TEST(KillQueueFind, SlotsOfOneTagAreTakenInSlotOrderOncePerMeeting) {
  KillQueue queue = QueueOf({"ECHO 12-01-2026", "OTHER 12-02-2026", "ECHO 12-03-2026"});
  ASSERT_EQ(queue.Find("ECHO"), 0u);
  EXPECT_EQ(queue.Find("ECHO"), 0u);  // looking up alone marks nothing
  queue.MarkSeen(0);
  EXPECT_EQ(queue.Seen(0), "");
  EXPECT_EQ(queue.WriteBack(0), "ECHO 12-01-2026");  // still written back
  ASSERT_EQ(queue.Find("ECHO"), 2u);  // the area's second line takes the second entry
  queue.MarkSeen(2);
  queue.Drop(2);
  EXPECT_EQ(queue.WriteBack(2), "");
  EXPECT_EQ(queue.Find("ECHO"), KillQueue::kNone);
  EXPECT_EQ(queue.Find("OTHER"), 1u);
}

TEST(KillQueueFind, SlotsMarkedOutOfOrderArePassedOverAndTheSeenTextIsTheFoundSlots) {
  KillQueue queue = QueueOf({"ECHO 12-01-2026", "ECHO 12-02-2026", "ECHO  12-03-2026 ", "ECHO2"});
  queue.MarkSeen(1);  // not the first of its tag
  std::string_view seen;
  ASSERT_EQ(queue.Find("ECHO", &seen), 0u);
  EXPECT_EQ(seen, "ECHO 12-01-2026");
  queue.MarkSeen(0);
  ASSERT_EQ(queue.Find("ECHO", &seen), 2u);
  EXPECT_EQ(seen, "ECHO  12-03-2026 ");
  EXPECT_EQ(QueueEntryDate(seen), "12-03-2026");
  queue.MarkSeen(2);
  queue.MarkSeen(2);  // twice changes nothing
  EXPECT_EQ(queue.Find("ECHO"), KillQueue::kNone);
  // The queue file may name the area again after all its slots were met.
  queue.AddRead("echo 12-04-2026");
  ASSERT_EQ(queue.Find("ECHO", &seen), 4u);
  EXPECT_EQ(seen, "ECHO 12-04-2026");
  EXPECT_EQ(queue.Find("ECHO2"), 3u);
  EXPECT_EQ(queue.Find("ECHO 12-01-2026"), KillQueue::kNone);  // a text with a blank is no tag
}

TEST(KillQueueFind, EntriesAddedByTheScanAreNeverFound) {
  KillQueue queue;
  queue.AddNew("NEW 12-21-2026");
  EXPECT_EQ(queue.Find("NEW"), KillQueue::kNone);
  EXPECT_EQ(queue.Seen(0), "");
  EXPECT_EQ(queue.WriteBack(0), "NEW 12-21-2026");
}

TEST(KillQueue, HoldsMoreThan255Entries) {
  KillQueue queue;
  for (int i = 0; i < 400; ++i) queue.AddRead("AREA" + std::to_string(i) + " 12-01-2026");
  for (int i = 0; i < 10; ++i) queue.AddNew("NEW" + std::to_string(i) + " 12-21-2026");
  EXPECT_EQ(queue.size(), 410u);
  EXPECT_EQ(queue.Find("AREA399"), 399u);
  EXPECT_EQ(queue.WriteBack(409), "NEW9 12-21-2026");
}

TEST(KillQueue, LongQueuesAndLongTextsKeepTheOrderAndTheWholeSeenText) {
  // One tag read far apart in a long queue, in small letters once, and
  // tags and texts longer than any short form of them.
  const std::string long_tag = "ZONE2.NET5020.HUB.REGIONAL.SYSOPS.DISCUSSION.AREA";
  const std::string long_text = "ECHO 12-03-2026 KEPT FOR THE SYSOP OF THE HUB, SEE THE NOTES";
  KillQueue queue;
  for (int i = 0; i < 100; ++i) {
    std::string line = "AREA" + std::to_string(i) + " 12-01-2026";
    if (i == 7) line = "ECHO 12-01-2026";
    if (i == 40) line = "echo 12-02-2026";
    if (i == 41) line = long_tag + " 12-04-2026";
    if (i == 42) line = long_tag + "X 12-04-2026";
    if (i == 93) line = long_text;
    queue.AddRead(line);
  }
  struct Meeting {
    std::string tag;
    size_t slot;
    std::string seen;
  };
  // Each meeting marks its slot, so that the next of the tag is found.
  const Meeting meetings[] = {
      {"ECHO", 7, "ECHO 12-01-2026"},
      {"ECHO", 40, "ECHO 12-02-2026"},
      {"ECHO", 93, long_text},
      {long_tag, 41, long_tag + " 12-04-2026"},
  };
  for (const Meeting& m : meetings) {
    std::string_view seen;
    ASSERT_EQ(queue.Find(m.tag, &seen), m.slot) << m.tag;
    EXPECT_EQ(seen, m.seen);
    queue.MarkSeen(m.slot);
  }
  EXPECT_EQ(queue.Find("ECHO"), KillQueue::kNone);
  EXPECT_EQ(queue.Find(long_tag + "X"), 42u);
  EXPECT_EQ(queue.Find(long_tag.substr(0, long_tag.size() - 1)), KillQueue::kNone);
  EXPECT_EQ(queue.Find("AREA99"), 99u);
  EXPECT_EQ(queue.Find("AREA9"), 9u);
}

TEST(KillQueueFind, AFetchedTagIsTakenOnlyForTheTagItCarries) {
  KillQueue queue = QueueOf({"ECHO 12-01-2026", "OTHER 12-02-2026", "ECHO2 12-03-2026"});
  queue.PrefetchTag(queue.PrefetchBucket("echo"));  // fetched in the case of the line
  EXPECT_EQ(queue.Find("ECHO"), 0u);
  queue.PrefetchTag(queue.PrefetchBucket("other"));
  EXPECT_EQ(queue.Find("ECHO2"), 2u);  // another tag than the one fetched
  queue.PrefetchTag(queue.PrefetchBucket("ECHO2"));
  EXPECT_EQ(queue.Find("ECHO"), 0u);  // begins the same, yet is another tag
  queue.PrefetchTag(queue.PrefetchBucket("OTHER"));
  EXPECT_EQ(queue.Find("NONE"), KillQueue::kNone);
}

TEST(KillQueue, ReadEntriesHaveOnlyTheirSmallLettersAToZInCapitals) {
  // The bytes next to a-z in the code table, and bytes of 0x80 and more
  // whose low seven bits are letters, stay as they are, at every position.
  const std::string line = "`az{@AZ[\xE1\xFA\x80\xFF`az{@AZ[\xE1\xFA\x80\xFF 12-01-2026";
  const std::string upper = "`AZ{@AZ[\xE1\xFA\x80\xFF`AZ{@AZ[\xE1\xFA\x80\xFF 12-01-2026";
  KillQueue queue;
  for (size_t start = 0; start < 9; ++start) queue.AddRead(line.substr(start));
  for (size_t start = 0; start < 9; ++start) {
    EXPECT_EQ(queue.WriteBack(start), upper.substr(start)) << start;
    EXPECT_EQ(queue.Find(upper.substr(start, upper.find(' ') - start)), start) << start;
  }
}

TEST(QueueEntryDate, IsThePartAfterTheFirstBlank) {
  struct Case {
    std::string seen, date;
  };
  const Case cases[] = {
      {"FIDONEWS 11-30-1991", "11-30-1991"},
      {"FIDONEWS    11-30-1991   ", "11-30-1991"},
      {"FIDONEWS 11-30-1991 NOTE", "11-30-1991 NOTE"},
      {"FIDONEWS", "FIDONEWS"},  // no blank: the whole text
      {"FIDONEWS   ", "FIDONEWS"},
      {"; NOTE", "NOTE"},
  };
  for (const Case& c : cases) EXPECT_EQ(QueueEntryDate(c.seen), c.date) << c.seen;
}

}  // namespace
}  // namespace echoreap
