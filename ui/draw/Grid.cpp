#include "ui/draw/Grid.h"

const LinearRange linearRanges[7] = {
    {1001.0f, 0, 100.0f},    {2000.0f, 9, 200.0f},    {5000.0f, 18, 500.0f},   {10000.0f, 27, 1000.0f},
    {20000.0f, 36, 2000.0f}, {50000.0f, 45, 5000.0f}, {100000.0f, 54, 10000.0f},
};

Grid::Grid(int N, float rate, const char*)
    : program(0), colorLocation(-1), mvpLocation(-1), borderBuffer(0), logBuffer(0), dBBuffer(0),
      linearBuffer(0), borderVertexArray(0), logVertexArray(0), dBVertexArray(0), linearVertexArray(0),
      viewport(), fftSize(N), logarithmic(false), upperLimit(0.0f), lowerLimit(-180.0f), viewWidth(1.0f),
      sampleRate(rate), borderColor(0.75f, 0.75f, 0.75f, 1.0f), majorColor(0.5f, 0.5f, 0.5f, 1.0f),
      minorColor(0.25f, 0.25f, 0.25f, 1.0f), dBColor(0.6f, 0.15f, 0.15f, 1.0f), labelSize(12), fontPath() {}
Grid::~Grid() {}
void Grid::SetFrequency(bool log) { logarithmic = log; }
void Grid::SetLimits(float upper, float lower) { upperLimit = upper; lowerLimit = lower; }
void Grid::SetViewWidth(float width) { viewWidth = width; }
void Grid::Draw() {}
void Grid::ProgramLoad() {}
void Grid::ProgramDestroy() {}
void Grid::InitializeBorder() {}
void Grid::InitializeLinear() {}
void Grid::InitializeLog() {}
void Grid::InitializedB() {}
float Grid::x_LogDisplacement(float) { return 0.0f; }
float Grid::x_LinearDisplacement(float) { return 0.0f; }
float Grid::y_dBDisplacement(float) { return 0.0f; }
void Grid::DrawBorder() {}
void Grid::Draw_dB() {}
void Grid::Draw_dBText(float) {}
void Grid::DrawLogFrequency() {}
void Grid::DrawLogFrequencyText(float, const char*) {}
void Grid::DrawLinearFrequency() {}
Grid::dBLines Grid::ChoosedBLines(float, float) { return {}; }
int Grid::ChooseLinearRange(float) { return 0; }
void Grid::LoadMvp(const glm::mat4&) {}
