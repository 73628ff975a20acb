// QDrawable base: the reserved query, the base create/destroy reports and
// canvas ownership.
#include <tessel/qdebug.h>
#include <tessel/qdrawable.h>

#include <gtest/gtest.h>

namespace {
class Plain : public QDrawable {
 public:
  int GetWidth() const override { return 12; }
  int GetHeight() const override { return 34; }
};

int g_deleted = 0;
void CountingDeleter(QCanvas* c) {
  g_deleted++;
  delete[] reinterpret_cast<char*>(c);
}
}  // namespace

TEST(QDrawable, BaseAnswersItsNameTheReservedQueryAndSize) {
  static int errors;
  errors = 0;
  QReportHook old = qerr_sethook([](const char*) { errors++; });
  Plain p;
  EXPECT_STREQ(p.ClassName(), "QDrawable");
  EXPECT_EQ(p.Reserved(), 0);
  EXPECT_TRUE(p.Create());  // reported, but answers true
  p.Destroy();
  qerr_sethook(old);
  EXPECT_EQ(errors, 2);  // both base versions report
  EXPECT_EQ(p.GetWidth(), 12);
  EXPECT_EQ(p.GetHeight(), 34);
  EXPECT_EQ(p.GetCanvas(), nullptr);
}

TEST(QDrawable, DestructorDeletesTheOwnedCanvasThroughTheRegisteredDeleter) {
  QDrawable::SetCanvasDeleter(CountingDeleter);
  g_deleted = 0;
  {
    Plain p;
    p.SetCanvas(reinterpret_cast<QCanvas*>(new char[8]));
  }
  EXPECT_EQ(g_deleted, 1);
  {
    Plain p;  // no canvas: nothing to delete
  }
  EXPECT_EQ(g_deleted, 1);
  QDrawable::SetCanvasDeleter(nullptr);
}
