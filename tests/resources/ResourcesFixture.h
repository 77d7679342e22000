#pragma once
// Fixture of the resource-manager tests: the manager fixture of tests/support, and the
// shaders these suites build.

#include "ManagerFixture.h"

namespace resources_test {

inline const char* const kVertexShader = "void main() { gl_Position = ftransform(); }";
inline const char* const kFragmentShader = "void main() { gl_FragColor = vec4(0.25, 0.5, 0.75, 1.0); }";

} // namespace resources_test

using ResourcesTest = ManagerTest;
using SharedContextResourcesTest = SharedContextManagerTest;
