/*
 * Checks the ownership rules of TComponent: deleting an owner frees what it owns, and a component
 * that is deleted or inserted elsewhere leaves its former owner's list. Tracked adds its id to a
 * shared log as it is destroyed, so the log shows the order.
 */
#include "platform/component/component.h"

#include <gtest/gtest.h>

#include <vector>

namespace hr {
namespace {

struct Tracked : TComponent {
  Tracked(TComponent* owner, std::vector<int>* log, int id) : TComponent(owner), log_(log), id_(id) {}
  ~Tracked() override { log_->push_back(id_); }
  std::vector<int>* log_;
  int id_;
};

TEST(Component, OwnerFreesWhatItOwnsLastFirst) {
  std::vector<int> log;
  auto* root = new Tracked(nullptr, &log, 0);
  auto* a = new Tracked(root, &log, 1);
  new Tracked(a, &log, 11);
  new Tracked(root, &log, 2);
  EXPECT_EQ(root->ComponentCount(), 2);
  delete root;
  // Tracked logs before its base destructor runs, so 0 comes ahead of what root owns; then 2, the
  // later of root's two, then 1, and 11 while 1 is being destroyed.
  EXPECT_EQ(log, (std::vector<int>{0, 2, 1, 11}));
}

TEST(Component, FreeingAnOwnedComponentLeavesItsOwner) {
  std::vector<int> log;
  TComponent root;
  auto* a = new Tracked(&root, &log, 1);
  delete a;
  EXPECT_EQ(root.ComponentCount(), 0);
  TComponent other;
  auto* b = new Tracked(&root, &log, 2);
  other.InsertComponent(b);
  EXPECT_EQ(root.ComponentCount(), 0);
  EXPECT_EQ(b->Owner(), &other);
}

}  // namespace
}  // namespace hr
