// A program that carries two files as resources finds each by type and
// identifier, with the file's bytes, writable in place.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/resource.h"

namespace qz5m::platform {
namespace {

// Reads the whole file as binary; a missing file gives an empty vector, which the test below
// rejects before comparing.
std::vector<uint8_t> fileBytes(const char* path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Copies size bytes from base so the resource can be compared by value with the file's contents.
std::vector<uint8_t> bytesOf(const ResourceBytes& resource)
{
    return std::vector<uint8_t>(resource.base, resource.base + resource.size);
}

// Each case pairs a type and an identifier with the file that is built into the program under
// them, and the two must match byte for byte.
TEST(EmbeddedResource, EachIsFoundByTypeAndIdentifierWithTheFilesBytes)
{
    const struct {
        const char* type;
        int identifier;
        const char* file;
    } cases[] = {{"music", 150, TINY_RESOURCE_FILE}, {"sample", 7, SECOND_RESOURCE_FILE}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> expected = fileBytes(c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        const ResourceBytes found = findResource(c.type, c.identifier);
        ASSERT_NE(found.base, nullptr) << c.type << " " << c.identifier;
        EXPECT_EQ(bytesOf(found), expected) << c.type << " " << c.identifier;
    }
}

TEST(EmbeddedResource, TypeNamesIgnoreCase)
{
    EXPECT_EQ(findResource("MUSIC", 150).base, findResource("music", 150).base);
    EXPECT_NE(findResource("Music", 150).base, nullptr);
}

// Flips the first byte and sets the last one, then looks the resource up again: the second lookup
// sees both writes, so each lookup returns the same storage.
TEST(EmbeddedResource, BytesAreWritableInPlace)
{
    const ResourceBytes music = findResource("music", 150);
    ASSERT_GE(music.size, 2);
    const uint8_t first = music.base[0];
    music.base[0] = static_cast<uint8_t>(first ^ 0xFF);
    music.base[music.size - 1] = 0x42;
    const ResourceBytes again = findResource("music", 150);
    EXPECT_EQ(again.base[0], static_cast<uint8_t>(first ^ 0xFF));
    EXPECT_EQ(again.base[again.size - 1], 0x42);
    // The first byte goes back to its value from the file for the tests that run later.
    music.base[0] = first;
}

// Near misses: a wrong identifier, another type's identifier, a prefix and an extension of
// "music", an empty name and a null one must each give a null base and size 0.
TEST(EmbeddedResource, UnknownTypesAndIdentifiersAreMissing)
{
    const struct {
        const char* type;
        int identifier;
    } cases[] = {{"music", 151}, {"music", 7}, {"sample", 150}, {"musi", 150}, {"musical", 150}, {"", 150},
                 {nullptr, 150}};
    for (const auto& c : cases) {
        const ResourceBytes found = findResource(c.type, c.identifier);
        EXPECT_EQ(found.base, nullptr) << (c.type != nullptr ? c.type : "null") << " " << c.identifier;
        EXPECT_EQ(found.size, 0);
    }
}

}  // namespace
}  // namespace qz5m::platform
