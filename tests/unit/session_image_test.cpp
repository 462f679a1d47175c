// Session images: writer-reader round trips and damaged images refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/hooks.h"
#include "base/idents.h"
#include "base/memory.h"
#include "driver/context.h"
#include "platform/descriptors.h"
#include "sessions/format.h"
#include "sessions/functions.h"
#include "sessions/session.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds tuples in a request context, encodes them into session images and decodes those bytes,
// whole or altered, back into values. The fixture gives each of its tests a context of its own,
// which names, tuples and decoded data share until the destructor destroys it. sample() makes one
// reference image that several tests copy and then cut short or overwrite at offsets worked out
// from its layout. Two plain tests at the end need no context: one checks how the age of a session
// file is computed, the other the permissions it is created with.
struct SessionImageTest : ::testing::Test {
  RequestContext *ctx = createContext();
  ~SessionImageTest() override { destroyContext(ctx); }

  Identifier id(const char *s) { return internName(ctx, s); }

  Value tuple() {
    Value t;
    makeEmptyTuple(ctx, &t);
    return t;
  }
  // A null name gives identifier 0, which marks an unnamed field. The returned pointer is the slot
  // of the new field, for the caller to fill.
  Value *field(Value t, const char *name) { return appendField(ctx, t, name ? id(name) : 0); }
  void setString(Value t, const char *name, const char *text) {
    *field(t, name) = makeString(ctx, text, static_cast<int32_t>(strlen(text)));
    // The field was appended just before, so it is the last one, at count - 1.
    fieldAt(t, t.tuple->count - 1)->value.flags = 0;
  }
  void setTuple(Value t, const char *name, Value inner) {
    // Copying a Value copies only the pointer to its TupleData, so the new field is one more
    // reference and has to be counted.
    inner.tuple->refCount++;
    *field(t, name) = inner;
  }

  // The image is allocated from the context's memory and belongs to the caller, so its bytes are
  // copied into a vector before it is freed.
  Bytes encode(Value session, const char *key = "key") {
    SessionImage image;
    encodeSession(ctx, session, key, &image);
    Bytes b(image.bytes, image.bytes + image.size);
    freeMemory(ctx, image.bytes);
    return b;
  }
  bool decode(const Bytes &b, Value *out) { return decodeSessionImage(ctx, b.data(), b.size(), out); }
  bool decodes(const Bytes &b) {
    Value v;
    return decode(b, &v);
  }
};

// The session the damage table starts from: a named String, a nested
// tuple that is shared and contains itself, and one of each other type.
struct Sample {
  Bytes image;
  uint32_t names;  // offset of the data image in the file
};

Sample sample(SessionImageTest &t) {
  Value se = t.tuple();
  t.setString(se, "name", "Anna");
  Value inner = t.tuple();
  *t.field(inner, "x") = makeInteger(1);
  t.setTuple(inner, "self", inner);
  t.setTuple(se, "a", inner);
  t.setTuple(se, "b", inner);
  *t.field(se, "r") = makeReal(2.5);
  *t.field(se, nullptr) = kTrueValue;
  *t.field(se, "n") = kNullValue;
  *t.field(se, "e") = kErrorValue;
  Sample s{t.encode(se), 0};
  // Walks the name records to find where the data image begins. Each holds a 16-bit number, a
  // 16-bit spelling length and then the spelling; number 0 ends the list, and that closing record
  // is stepped over as well.
  uint32_t at = kHeaderSize;
  while (loadU16(&s.image[at])) at += kNameRecordSize + loadU16(&s.image[at + 2]);
  s.names = at + kNameRecordSize;
  return s;
}

TEST_F(SessionImageTest, EveryTypeNamesAndSharingSurvive) {
  Sample s = sample(*this);
  EXPECT_EQ(kSessionMagic, loadU32(&s.image[0]));
  EXPECT_EQ(identifierCount(ctx), loadU32(&s.image[kHeaderIdentCount]));
  EXPECT_EQ(s.image.size() - s.names, loadU32(&s.image[kHeaderDataSize]));
  EXPECT_STREQ("key", reinterpret_cast<const char *>(&s.image[kHeaderKey]));

  // Before anything is loaded no storage is the session's; the loaded data
  // is, and request memory beside it still is not.
  char *own = copyString(ctx, "Anna");
  // The same text as the session's string, but at another address: storage is told apart by where
  // it lies, not by its contents.
  EXPECT_FALSE(isSessionStorage(ctx, own));
  Value v;
  ASSERT_TRUE(decode(s.image, &v));
  ASSERT_EQ(TTuple, v.type);
  TupleData *t = v.tuple;
  ASSERT_EQ(7, t->count);
  // Asked for in capitals although the field was made as "name": identifiers are matched without
  // regard to case.
  EXPECT_EQ(id("NAME"), t->fields[0].name);
  EXPECT_EQ(4, t->fields[0].value.str.length);
  EXPECT_STREQ("Anna", t->fields[0].value.str.text);
  EXPECT_TRUE(isSessionStorage(ctx, t->fields[0].value.str.text));
  EXPECT_TRUE(isSessionStorage(ctx, t->fields));
  EXPECT_FALSE(isSessionStorage(ctx, own));
  TupleData *a = t->fields[1].value.tuple;
  EXPECT_EQ(a, t->fields[2].value.tuple);
  EXPECT_EQ(a, a->fields[1].value.tuple);
  EXPECT_EQ(1, a->fields[0].value.integer);
  // Three fields refer to this tuple (a, b and its own self), yet a loaded tuple carries this
  // fixed count, not the number of its references.
  EXPECT_EQ(1000000, a->refCount);
  EXPECT_EQ(2.5, t->fields[3].value.real);
  EXPECT_EQ(0u, t->fields[4].name);
  EXPECT_EQ(TBoolean, t->fields[4].value.type);
  EXPECT_EQ(1, t->fields[4].value.integer);
  EXPECT_EQ(TNull, t->fields[5].value.type);
  EXPECT_EQ(TError, t->fields[6].value.type);

  // Written again, the loaded tuple gives the same image.
  EXPECT_EQ(s.image, encode(v));
}

TEST_F(SessionImageTest, BlocksAreStoredDepthFirstOnce) {
  Value se = tuple(), a = tuple(), b = tuple();
  setTuple(se, "a", a);
  setTuple(se, "b", b);
  setTuple(a, "b", b);
  setTuple(b, "se", se);
  Bytes image = encode(se);
  // The data image is the last part of the file, so its start is found by counting its size back
  // from the end.
  const unsigned char *data = image.data() + image.size() - loadU32(&image[kHeaderDataSize]);
  // se (2 fields) at 0, a (1 field) at 64, then b, reached first from a.
  auto payload = [&](uint32_t block, int i) {
    return loadU32(data + block + kBlockHeaderSize + kFieldSize * i + kFieldPayload);
  };
  // A block is a 16-byte header plus 24 bytes per field: se takes 16 + 2 * 24 = 64, a and b take
  // 40 each, so they start at 64 and 104 and end at 144. The reference from b back to se is offset
  // 0, not a second copy.
  EXPECT_EQ(64u, payload(0, 0));
  EXPECT_EQ(104u, payload(0, 1));
  EXPECT_EQ(104u, payload(64, 0));
  EXPECT_EQ(0u, payload(104, 0));
  EXPECT_EQ(144u, loadU32(&image[kHeaderDataSize]));
}

TEST_F(SessionImageTest, DeepNestingTakesNoDeepRecursion) {
  // Far deeper than any machine stack would take one frame per level.
  Value se = tuple(), at = se;
  for (int i = 0; i < 300000; i++) {
    Value next = tuple();
    *field(at, "down") = next;
    at = next;
  }
  *field(at, "end") = makeInteger(42);
  Value v;
  // The encoded bytes are a temporary that is gone after this statement, so the walk below also
  // relies on the decoded value not pointing into its input.
  ASSERT_TRUE(decode(encode(se), &v));
  for (int i = 0; i < 300000; i++) v = v.tuple->fields[0].value;
  EXPECT_EQ(42, v.tuple->fields[0].value.integer);
}

TEST_F(SessionImageTest, MoreIdentifiersThanSixteenBitsAreNumberedAfresh) {
  Value se = tuple();
  *field(se, "early") = makeInteger(1);
  char name[16];
  // With "early" already entered, these names push the number of "late" past 65535, more than the
  // 16-bit number of a name record can hold.
  for (int i = 0; i < 65536; i++) {
    snprintf(name, sizeof name, "n%d", i);
    id(name);
  }
  *field(se, "late") = makeInteger(2);
  Bytes image = encode(se);
  // Only the two names the session uses are counted, not the 65536 entered between them.
  EXPECT_EQ(2u, loadU32(&image[kHeaderIdentCount]));
  Value v;
  ASSERT_TRUE(decode(image, &v));
  EXPECT_EQ(id("early"), v.tuple->fields[0].name);
  EXPECT_EQ(id("late"), v.tuple->fields[1].name);
  EXPECT_EQ(2, v.tuple->fields[1].value.integer);
}

TEST_F(SessionImageTest, EveryShorterImageIsRefused) {
  Sample s = sample(*this);
  // Each cut gets a vector of its own, so a read past byte n leaves that allocation and a
  // sanitizer can notice it. The first cut, n = 0, is an empty image.
  for (size_t n = 0; n < s.image.size(); n++)
    EXPECT_FALSE(decodes(Bytes(s.image.begin(), s.image.begin() + n))) << "cut at " << n;
  // Bytes behind the image (the tail of a longer session) are ignored.
  Bytes longer = s.image;
  longer.resize(longer.size() + 100, 0xEE);
  EXPECT_TRUE(decodes(longer));
}

// One damage: a 32-bit number written at an offset, counted from the start
// of the file or (inData) of the data image.
struct Damage {
  const char *what;
  bool inData;
  uint32_t offset;
  uint32_t value;
  // Width 0 writes nothing: such a row takes its value from DamagedImagesAreRefused, because it
  // depends on the finished image.
  int width;  // bytes written: 1, 2 or 4
};

// Data image of the sample: se at 0 (7 fields: name, a, b, r, unnamed, n,
// e; its text "Anna" at 184), the shared tuple at 192 (fields x, self).
constexpr uint32_t F0 = kBlockHeaderSize;  // se's first field
// se takes 16 + 7 * 24 = 184 bytes and "Anna" with its NUL ends at 189; the next block starts at
// 192. Adding or reordering fields in sample() moves these offsets.
constexpr uint32_t kInner = 192;
// F0 is the header size, so it also leads to the first field of the block at kInner. Some values
// sit on an edge: text length 3 puts the expected NUL on the last letter of "Anna", and 0xFFFFFFF0
// plus a 16-byte header wraps to 0 in 32 bits.
const Damage kDamages[] = {
    {"magic", false, 0, 0x02B026B4, 4},
    {"a data size of 2 GB", false, kHeaderDataSize, 0x80000000u, 4},
    {"a data size of 4 GB - 1", false, kHeaderDataSize, 0xFFFFFFFFu, 4},
    {"a data size one byte too large", false, kHeaderDataSize, 0, 0},  // set below
    {"a data size below one block", false, kHeaderDataSize, 8, 4},
    {"an identifier count below the names", false, kHeaderIdentCount, 1, 4},
    {"a name record number 0 with a length", false, kHeaderSize, 0, 2},
    {"a name spelling that overruns the file", false, kHeaderSize + 2, 0xFFFF, 2},
    {"a name spelling of length 0", false, kHeaderSize + 2, 0, 2},
    {"a block count out of range", true, kBlockCount, 0x00FFFFFF, 4},
    {"a negative block count", true, kBlockCount, 0xFFFFFFFFu, 4},
    {"a field array elsewhere", true, kBlockFieldArray, 40, 4},
    {"an unknown value type", true, F0 + kFieldType, 7, 2},
    {"a field name outside the count", true, F0 + kFieldName, 0x7FFFFFFF, 4},
    {"a field name missing from the table", true, F0 + kFieldName, 0, 0},  // set below
    {"a text offset outside the image", true, F0 + kFieldPayload, 0x7FFFFFF0, 4},
    {"a text length outside the image", true, F0 + kFieldLength, 0x7FFFFFFF, 4},
    {"a negative text length", true, F0 + kFieldLength, 0xFFFFFFFFu, 4},
    {"a text without its NUL", true, F0 + kFieldLength, 3, 4},
    {"a tuple offset outside the image", true, F0 + kFieldSize + kFieldPayload, 0x10000, 4},
    {"a tuple offset just past the image", true, F0 + kFieldSize + kFieldPayload, 0, 0},  // below
    {"a tuple offset not on a block boundary", true, F0 + kFieldSize + kFieldPayload, 170, 4},
    {"a cycle that points outside", true, kInner + F0 + kFieldSize + kFieldPayload, 0xFFFFFFF0u, 4},
    {"a block laid over another's fields", true, F0 + 2 * kFieldSize + kFieldPayload, 16, 4},
};

// Writes the low d.width bytes of the value, lowest first: 7 with width 2 becomes 07 00.
void apply(Bytes &b, const Damage &d, uint32_t dataAt) {
  uint32_t at = d.offset + (d.inData ? dataAt : 0);
  for (int i = 0; i < d.width; i++) b[at + i] = static_cast<unsigned char>(d.value >> (8 * i));
}

TEST_F(SessionImageTest, DamagedImagesAreRefused) {
  Sample s = sample(*this);
  uint32_t dataSize = loadU32(&s.image[kHeaderDataSize]);
  // Checks the layout that the fixed offsets of kDamages assume, 192 + 16 + 2 * 24 = 256 bytes, so
  // a changed sample stops here instead of being damaged in the wrong place.
  ASSERT_EQ(kInner + kBlockHeaderSize + 2 * kFieldSize, dataSize);
  ASSERT_EQ(TTuple, loadU16(&s.image[s.names + kInner + F0 + kFieldSize + kFieldType]));
  for (const Damage &d : kDamages) {
    Bytes b = s.image;
    apply(b, d, s.names);
    // Rows of width 0 are recognised by their text. If the wording here and in the table drifts
    // apart, the image stays undamaged, decodes, and the row fails.
    if (!strcmp(d.what, "a data size one byte too large"))
      storeU32(&b[kHeaderDataSize], dataSize + 1);
    if (!strcmp(d.what, "a field name missing from the table"))
      storeU32(&b[s.names + F0 + kFieldName], 1);  // a name se does not use
    // Offset 256 is the first byte behind the data, the smallest offset that is out of range.
    if (!strcmp(d.what, "a tuple offset just past the image"))
      storeU32(&b[s.names + F0 + kFieldSize + kFieldPayload], dataSize);
    EXPECT_FALSE(decodes(b)) << d.what;
  }
}

TEST_F(SessionImageTest, OverlappingBlocksCannotMultiplyTheWork) {
  // One block of n fields, each a Tuple pointing at a place inside the
  // fields themselves: read as blocks they would claim n fields each.
  const uint32_t n = 4000;
  // The zero fill matters: the single name record has number 0 and so ends the list at once, and
  // each field is unnamed.
  Bytes b(kHeaderSize + kNameRecordSize + kBlockHeaderSize + kFieldSize * n, 0);
  storeU32(&b[0], kSessionMagic);
  storeU32(&b[kHeaderDataSize], kBlockHeaderSize + kFieldSize * n);
  unsigned char *data = &b[kHeaderSize + kNameRecordSize];
  storeU32(data + kBlockCount, n);
  storeU32(data + kBlockFieldArray, kBlockHeaderSize);
  for (uint32_t i = 0; i < n; i++) {
    unsigned char *f = data + kBlockHeaderSize + kFieldSize * i;
    storeU16(f + kFieldType, TTuple);
    storeU32(f + kFieldPayload, kBlockHeaderSize + kFieldSize * i + 8);
  }
  EXPECT_FALSE(decodes(b));
}

TEST_F(SessionImageTest, HugeIdentifierCountAllocatesNoMore) {
  Sample s = sample(*this);
  // A count above the names present is accepted, while kDamages has one below them refused.
  storeU32(&s.image[kHeaderIdentCount], 0xFFFFFFFFu);
  EXPECT_TRUE(decodes(s.image));
}

TEST_F(SessionImageTest, NoSingleByteChangeReadsOutsideTheImage) {
  // Under the sanitizer build any read outside the buffer fails this test.
  Sample s = sample(*this);
  static const unsigned char kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
  for (size_t at = 0; at < s.image.size(); at++)
    for (unsigned char value : kValues) {
      Bytes b = s.image;
      b[at] = value;
      Value v;
      // Some changes leave a valid image, such as another letter in "Anna", so both outcomes are
      // allowed; an accepted image must still have a tuple at its root.
      if (decode(b, &v)) {
        EXPECT_EQ(TTuple, v.type);
      }
    }
}

// The differences are combined as (((years * 13 + months) * 32 + days) * 25 + hours) * 61 +
// minutes, which is not elapsed time. From 10:00 to 11:59 gives 61 + 59 = 120, one minute later 2
// * 61 = 122, and 9:59 gives -61 + 59 = -2.
TEST(SessionAge, HoursAreSixtyOneStepsOfTheFieldDifferences) {
  auto at = [](int year, int month, int day, int hour, int minute) {
    LocalTime t{};
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    return t;
  };
  const LocalTime written = at(2026, 5, 10, 10, 0);
  struct {
    LocalTime now;
    int64_t age;
  } cases[] = {
      {at(2026, 5, 10, 11, 59), 120},
      {at(2026, 5, 10, 12, 0), 122},
      {at(2026, 5, 10, 10, 0), 0},
      {at(2026, 5, 10, 9, 59), -2},
      {at(2026, 5, 11, 0, 0), 25 * 61 - 10 * 61},
      {at(2027, 1, 1, 0, 0), (((1 * 13 - 4) * 32 - 9) * 25 - 10) * 61},
  };
  for (const auto &c : cases) EXPECT_EQ(c.age, sessionFileAge(written, c.now));
}

TEST(SessionFiles, AreCreatedForTheirOwnerAlone) {
  const char *dir = getenv("TNX_TEST_TMP");
  std::string base = dir ? dir : "/tmp";
  mkdir(base.c_str(), 0755);
  std::string path = base + "/session_mode_" + std::to_string(getpid());
  // A leftover file would keep its old permissions, since a creation mode applies only to a new
  // file.
  unlink(path.c_str());
  // With the mask cleared, the mode found below comes from the open call alone. The mask belongs
  // to the whole process, so it is restored before any assertion can leave the test.
  mode_t old = umask(0);
  int fd = openOrCreatePrivate(path.c_str());
  umask(old);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(0, fstat(fd, &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  closeDescriptor(fd);
  // Opening for update does not create the file: a missing path gives -1.
  EXPECT_EQ(-1, openForUpdate((path + ".missing").c_str()));
  unlink(path.c_str());
}

}  // namespace
