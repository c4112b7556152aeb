// A program that embeds nothing finds no resource at all.
#include <gtest/gtest.h>

#include "platform/resource.h"

namespace qz5m::platform {
namespace {

TEST(MissingResource, AProgramWithoutResourcesFindsNone)
{
    const ResourceBytes music = findResource("music", 150);
    EXPECT_EQ(music.base, nullptr);
    EXPECT_EQ(music.size, 0);
}

}  // namespace
}  // namespace qz5m::platform
