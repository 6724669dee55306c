#include "client/framework/cvariant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CVariantTest, ListsAndMapsAreSharedUntilCloned) {
  CVariant projects = CVariant::NewList();
  CVariant project = CVariant::NewMap();
  project.map()->Set("name", "Alpha");
  projects.list()->push_back(project);

  CVariant token = projects.list()->at(0);  // a form's handle of the entry
  token.map()->Set("state", "inTrans");
  EXPECT_EQ(project.map()->Find("state")->AsText(), "inTrans");
  EXPECT_TRUE(token.SameObject(project));

  CVariant copy = projects.Clone();
  copy.list()->at(0).map()->Set("name", "Beta");
  EXPECT_EQ(project.map()->Find("name")->AsText(), "Alpha");
  EXPECT_FALSE(copy.list()->at(0).SameObject(project));
  EXPECT_EQ(copy.list()->size(), 1u);
}

TEST(CVariantTest, MapsKeepInsertionOrderThroughTheirIndex) {
  CVariant m = CVariant::NewMap();
  std::vector<std::string> order;
  for (int i = 40; i > 0; --i) {  // past the size where lookups are indexed
    order.push_back("k" + std::to_string(i));
    m.map()->Set(order.back(), i);
  }
  m.map()->Set("k7", "again");  // keeps its place
  ASSERT_TRUE(m.map()->Erase("k30"));
  EXPECT_FALSE(m.map()->Erase("k30"));
  order.erase(order.begin() + 10);
  ASSERT_EQ(m.map()->size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(m.map()->entries()[i].first, order[i]);
    ASSERT_NE(m.map()->Find(order[i]), nullptr) << order[i];
  }
  EXPECT_EQ(m.map()->Find("k7")->AsText(), "again");
  EXPECT_EQ(m.map()->Find("k1")->AsInt(), 1);
  EXPECT_EQ(m.map()->Find("k30"), nullptr);
  while (m.map()->size() > 3) m.map()->Erase(m.map()->entries().front().first);
  EXPECT_EQ(m.map()->Find("k1")->AsInt(), 1);  // found again below the index's size
}

TEST(CVariantTest, AccessorsGiveEmptyValuesForOtherKinds) {
  const CVariant values[] = {CVariant(),        CVariant(true), CVariant(int64_t{1} << 40),
                             CVariant(2.5),     CVariant("x"),  CVariant::NewList(),
                             CVariant::NewMap()};
  for (const CVariant& v : values) {
    EXPECT_EQ(v.AsBool(), v.kind() == CVariant::Kind::kBool);
    EXPECT_EQ(v.AsInt(), v.kind() == CVariant::Kind::kInt ? int64_t{1} << 40 : 0);
    EXPECT_EQ(v.AsFloat(), v.kind() == CVariant::Kind::kFloat ? 2.5 : 0.0);
    EXPECT_EQ(v.AsText(), v.kind() == CVariant::Kind::kText ? "x" : "");
    EXPECT_EQ(v.list() != nullptr, v.IsList());
    EXPECT_EQ(v.map() != nullptr, v.IsMap());
  }
  EXPECT_EQ(CVariant(7).kind(), CVariant::Kind::kInt);
  EXPECT_EQ(CVariant(7u).kind(), CVariant::Kind::kInt);
  EXPECT_EQ(CVariant("t").kind(), CVariant::Kind::kText);
  EXPECT_FALSE(CVariant(1) == CVariant(1.0));
  EXPECT_FALSE(CVariant(5).SameObject(CVariant(5)));
}

}  // namespace
