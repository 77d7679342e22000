// Shared pieces of the host tests: a folder per test, input images, running the host on
// one input and reading the frame it wrote.
#pragma once

#include "HostRunner.h"
#include "RgbaImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Deterministic detail for the effects to work on: noise, hard edges, a ramp and a
// varying alpha, so that a wrong tap, a wrong channel or a flipped row shows.
RgbaImage DetailImage(int width, int height, int bitDepth);
RgbaImage SolidImage(int width, int height, uint16_t r, uint16_t g, uint16_t b);

class HostTest : public ::testing::Test {
protected:
    // Writes the image as a PNG of that bit depth into the test's folder; its path.
    std::string WriteInput(const std::string& name, const RgbaImage& image, int bitDepth);
    // Runs the host with args plus --output <folder>/out and expects it to succeed.
    HostRun RenderOk(std::vector<std::string> args);
    // Reads <folder>/out/<base>.png; fails the test when it cannot.
    RgbaImage ReadOutput(const std::string& base);

    TemporaryFolder folder;
};
