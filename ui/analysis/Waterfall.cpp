#include "ui/analysis/Waterfall.h"

Waterfall::Waterfall(int c, int l, float, float)
    : ready(false), columns(c), lines(l), currentIsFirst(true), rowsFilled(l), scrollPosition(1.0f),
      scrollRate(1.0f), maxLag(1.0f), viewWidth(1.0f), viewHeight(1.0f), dBMin(-180.0f), dBMax(0.0f),
      lineBuffer(), textures(), currentTexture(0), previousTexture(0), xBuffer(0), texCoordBuffer(0),
      yBuffers(), vertexArrays(), program(0), mvpLocation(-1), textureLocation(-1), colorLLocation(-1),
      colorRLocation(-1) {}
Waterfall::~Waterfall() {}
void Waterfall::InsertLine(const float*, const float*) {}
void Waterfall::Render(const glm::vec4&, const glm::vec4&) {}
void Waterfall::SetdBLimits(float min, float max) { dBMin = min; dBMax = max; }
void Waterfall::SetViewWidth(float width) { viewWidth = width; }
void Waterfall::SetViewHeight(float height) { viewHeight = height; }
void Waterfall::InitializeFrequency(bool) {}
std::uint8_t Waterfall::dB2intensity(float) { return 0; }
void Waterfall::InitQuads() {}
void Waterfall::InitializeBuffers() {}
void Waterfall::DeleteQuads() {}
void Waterfall::ReleaseObjects() {}
