/*
 * Checks the handle table by counting live objects: AddHandle() shares ownership of an object,
 * FindHandleAs() lends it out by type, and CloseHandle() drops the table's share. An object
 * therefore dies at the close, or later if a caller still holds it.
 */
#include "platform/core/handles.h"

#include <gtest/gtest.h>

#include <set>

namespace krv {
namespace {

// Adds one to the caller's counter while it lives. The counter is held by reference and must
// outlive the object.
class Counted : public KernelObject {
 public:
  explicit Counted(int& alive) : m_alive(alive) { ++m_alive; }
  ~Counted() override { --m_alive; }

 private:
  int& m_alive;
};

class Other : public KernelObject {};

TEST(Handles, CloseReleasesTheObjectOnceAndOnlyOnce) {
  int alive = 0;
  HANDLE h = AddHandle(std::make_shared<Counted>(alive));
  EXPECT_EQ(alive, 1);
  EXPECT_NE(FindHandleAs<Counted>(h), nullptr);
  EXPECT_EQ(FindHandleAs<Other>(h), nullptr);  // a handle of another kind is no match
  EXPECT_EQ(CloseHandle(h), TRUE);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(FindHandle(h), nullptr);
  SetLastError(0);
  EXPECT_EQ(CloseHandle(h), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// The pointer found before the close keeps the object alive; releasing it is what brings the count
// to 0.
TEST(Handles, AnObjectInUseOutlivesItsHandle) {
  int alive = 0;
  HANDLE h = AddHandle(std::make_shared<Counted>(alive));
  std::shared_ptr<Counted> inUse = FindHandleAs<Counted>(h);
  ASSERT_EQ(CloseHandle(h), TRUE);
  EXPECT_EQ(alive, 1);
  inUse.reset();
  EXPECT_EQ(alive, 0);
}

TEST(Handles, ValuesAreDistinctAndNeverTheNullOrInvalidHandle) {
  std::set<HANDLE> seen;
  for (int i = 0; i < 100; ++i) {
    HANDLE h = AddHandle(std::make_shared<Other>());
    EXPECT_NE(h, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE);
    // insert() reports false for a value seen before, closed ones included.
    EXPECT_TRUE(seen.insert(h).second);
    if (i % 2 == 0) CloseHandle(h);  // closed values are not handed out again
  }
  for (HANDLE h : seen) CloseHandle(h);
  EXPECT_EQ(CloseHandle(nullptr), FALSE);
  EXPECT_EQ(CloseHandle(INVALID_HANDLE_VALUE), FALSE);
}

}  // namespace
}  // namespace krv
