// A fresh library object for each test, with the recording platform reset
// and the scratch buffers of a PolygonMax the test may choose.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/lib_core.h"
#include "core/native/platform_record.h"

class LIB_FIXTURE : public ::testing::Test {
protected:
    explicit LIB_FIXTURE(QKL::int32 polygonMax = 1000) : PolygonMax(polygonMax) {}
    void SetUp() override {
        PlatformRecord::Reset();
        lib.reset(new QKL::LIB_CORE());
        lib->Setting.PolygonMax = PolygonMax;
        ASSERT_TRUE(lib->ScratchBuffersAllocate());
        PlatformRecord::State().Log.clear();  // the setters' lines of the construction
    }
    // A preallocated model in a slot, for a test to fill element by element.
    QKL::MODEL3& Model(QKL::int32 slot = 0) {
        lib->PreallocateNext = 1;
        lib->Model3_Init(slot);
        return *lib->Models[slot];
    }
    // The running test's name and "_", to keep its files apart from others'.
    static std::string Unique() { return std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_"; }
    // Whether a line of the recorded log holds text, or is text.
    bool LogHas(const std::string& text) const {
        for (const std::string& line : PlatformRecord::State().Log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    bool LogLineIs(const std::string& text) const {
        for (const std::string& line : PlatformRecord::State().Log)
            if (line == text) return true;
        return false;
    }
    // The recorded log, a line each, for a failure's message.
    std::string Log() const {
        std::string all;
        for (const std::string& line : PlatformRecord::State().Log) all += line + "\n";
        return all;
    }
    std::unique_ptr<QKL::LIB_CORE> lib;
    QKL::int32 PolygonMax;
};
