// Loading a byte image through the memory stream with a load report, and
// the checks every such load must pass: a module that loads is whole and
// has no refusal; a refused one names its reason and mends nothing; the
// stream is closed either way.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "module/load_report.h"
#include "module/xm_loader.h"
#include "tests/support/memory_stream.h"
#include "tests/support/module_checks.h"

namespace qz5m::test {

struct Loaded {
    LoadedModule module;
    song::LoadReport report;
};

inline Loaded loadReported(const std::vector<uint8_t>& bytes)
{
    Loaded loaded;
    installMemoryStream(bytes);
    loaded.module.reset(song::loadModule("", &loaded.report));
    if (loaded.module) {
        EXPECT_EQ(moduleInvariantFault(*loaded.module), "");
        EXPECT_EQ(loaded.report.refusal, "");
    } else {
        EXPECT_NE(loaded.report.refusal, "");
        EXPECT_TRUE(loaded.report.repairs.empty());
    }
    EXPECT_EQ(openMemoryStreams(), 0);
    return loaded;
}

}  // namespace qz5m::test
