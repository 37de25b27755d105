// The shader loader: what it prints on each failure, and that it leaves
// exactly one object (the program) on success and nothing on failure.
#include "DrawTestSupport.h"
#include "support/GLTestContext.h"
#include "ui/draw/ShaderLoader.h"

#include <gtest/gtest.h>

#include <string>

namespace korvane::test {
namespace {

const char* const goodVertex = R"(#version 330 core
layout(location = 0) in vec2 a_xy;
out vec2 pos;
void main() { pos = a_xy; gl_Position = vec4(a_xy, 0.0, 1.0); }
)";

const char* const goodFragment = R"(#version 330 core
in vec2 pos;
layout(location = 0) out vec4 f_color;
void main() { f_color = vec4(pos, 0.0, 1.0); }
)";

const char* const brokenSource = R"(#version 330 core
void main() { this is not glsl; }
)";

// Compiles on its own; the program cannot link without an entry point.
const char* const vertexWithoutMain = R"(#version 330 core
layout(location = 0) in vec2 a_xy;
vec4 unused() { return vec4(a_xy, 0.0, 1.0); }
)";

struct FailureCase {
  const char* name;
  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
  const char* vertex;
  const char* fragment;
  const char* firstLine;  // what the output begins with
  const char* lastLine;   // the loader's own closing line, or "" for none
  int compileLogs;        // "Error compiling shader:" blocks expected
};

class LoadProgramFailure : public GLTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoadProgramFailure, ReturnsZeroPrintsItsLinesAndLeavesNothingAlive) {
  const FailureCase& c = GetParam();
  testing::internal::CaptureStdout();
  const GLuint program = LoadProgram(c.vertex, c.fragment);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(program, 0u);
  EXPECT_EQ(out.rfind(c.firstLine, 0), 0u) << out;
  const std::string last = c.lastLine;
  if (!last.empty()) {
    ASSERT_GE(out.size(), last.size());
    EXPECT_EQ(out.substr(out.size() - last.size()), last) << out;
  }
  // A broken fragment source beside a broken vertex source must not even be
  // compiled: one log only.
  size_t logs = 0;
  for (size_t at = out.find("Error compiling shader:\n"); at != std::string::npos;
       at = out.find("Error compiling shader:\n", at + 1)) {
    ++logs;
  }
  EXPECT_EQ(logs, static_cast<size_t>(c.compileLogs)) << out;
  if (last.find("vertex") != std::string::npos) {
    EXPECT_EQ(out.find("fragment"), std::string::npos) << out;
  }
  EXPECT_EQ(CountLiveNames(), LiveNames{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadProgramFailure,
    ::testing::Values(FailureCase{"VertexFails", brokenSource, brokenSource, "Error compiling shader:\n",
                                  "\nError loading vertex shader.\n", 1},
                      FailureCase{"FragmentFails", goodVertex, brokenSource, "Error compiling shader:\n",
                                  "\nError loading fragment shader.\n", 1},
                      FailureCase{"LinkFails", vertexWithoutMain, goodFragment, "Error linking program:\n",
                                  "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GLTest, LoadProgramSuccessLeavesOnlyTheProgramAndItsShadersGoWithIt) {
  testing::internal::CaptureStdout();
  const GLuint program = LoadProgram(goodVertex, goodFragment);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(program, 0u);

  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  // Both shaders stay attached, already flagged for deletion.
  GLuint shaders[4] = {0, 0, 0, 0};
  GLsizei count = 0;
  glGetAttachedShaders(program, 4, &count, shaders);
  ASSERT_EQ(count, 2);
  for (int i = 0; i < count; ++i) {
    GLint deleting = 0;
    glGetShaderiv(shaders[i], GL_DELETE_STATUS, &deleting);
    EXPECT_EQ(deleting, GL_TRUE) << "shader " << shaders[i];
  }
  EXPECT_EQ(CountLiveNames().programs, 1);

  glDeleteProgram(program);
  EXPECT_EQ(CountLiveNames(), LiveNames{});
}

TEST_F(GLTest, LoadShaderReturnsTheCompiledShaderOrZero) {
  const GLuint good = LoadShader(GL_VERTEX_SHADER, goodVertex);
  ASSERT_NE(good, 0u);
  GLint type = 0;
  glGetShaderiv(good, GL_SHADER_TYPE, &type);
  EXPECT_EQ(type, GL_VERTEX_SHADER);
  glDeleteShader(good);

  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadShader(GL_FRAGMENT_SHADER, brokenSource), 0u);
  const std::string out = testing::internal::GetCapturedStdout();
  // The driver's log, framed by the message; nothing of the loader's lines.
  EXPECT_EQ(out.rfind("Error compiling shader:\n", 0), 0u) << out;
  EXPECT_GT(out.size(), std::string("Error compiling shader:\n\n").size());
  EXPECT_EQ(out.find("Error loading"), std::string::npos) << out;
  EXPECT_EQ(CountLiveNames(), LiveNames{});
}

}  // namespace
}  // namespace korvane::test
