// The frame of the spectrum display: border, horizontal lines at round dB
// values with red labels, and vertical frequency lines with grey labels on
// a logarithmic (decades) or linear (spacing follows the span) axis. Every
// line position is computed once into static buffers; a frame only picks
// which part to draw and with which transform. The last picture drawn is
// kept, and comes back in one copy while nothing it was drawn from changes.
// Interface thread only, with the view's OpenGL context current.
#pragma once

#include "ui/draw/FreeTypeFont.h"
#include "ui/draw/GraphSupport.h"
#include "ui/draw/PictureStore.h"

#include <glad/gl.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <string>

/// One spacing of the linear frequency axis.
struct LinearRange {
  float largestSpan;  // Hz: the widest visible span this spacing serves
  int firstLine;      // first of its nine lines in the linear buffer
  float step;         // Hz between lines
};

/// The linear axis spacings, narrowest first.
extern const LinearRange linearRanges[7];

class Grid {
 public:
  /// Which dB lines a pair of limits selects; count 0 draws nothing.
  struct dBLines {
    float step = 0.0f;   // dB between lines
    int groupStart = 0;  // first line of the step's group in the dB buffer
    int first = 0;       // index within the group of the topmost line drawn
    int count = 0;       // lines drawn, first .. first + count - 1
  };

  /// Builds the line buffers and loads both label fonts from the bundle;
  /// labels, their offsets and line widths are drawn at scale times their
  /// size (12-pixel labels at 1).
  Grid(int fftSize, float sampleRate, const char* bundlePath, float scale = 1.0f);
  /// Deletes the program, buffers and vertex arrays, then the fonts.
  ~Grid();

  Grid(const Grid&) = delete;
  Grid& operator=(const Grid&) = delete;
  Grid(Grid&&) = delete;
  Grid& operator=(Grid&&) = delete;

  /// Selects the logarithmic or linear frequency axis for the next Draw.
  void SetFrequency(bool logarithmic);
  /// Sets the dB values at the top and bottom edges.
  void SetLimits(float upper, float lower);
  /// Sets the visible linear span as a fraction of the Nyquist frequency.
  void SetViewWidth(float width);
  /// Draws border, dB lines and labels, frequency lines and labels into
  /// the viewport of the bound draw framebuffer, which must be black there
  /// (a band just cleared): the picture is kept, and a later Draw into the
  /// same viewport, framebuffer, scissor and blending with the same
  /// settings copies it back instead of drawing. A new viewport or
  /// framebuffer is drawn a few times before it is kept, while a window's
  /// buffers may still take their new size.
  void Draw();
  /// Draws the grid again over what the bound framebuffer holds under the
  /// scissor (black there), for a part of a band drawn again: the kept
  /// picture when it was taken at this viewport, framebuffer and blending,
  /// which may lie under a wider scissor, else the grid itself. Keeps
  /// nothing and leaves what the next Draw does as it was.
  void Redraw();

  /// Loads the line program and looks up its uniforms. This and the other
  /// set-up calls below make the next Draw draw again.
  void ProgramLoad();
  /// Deletes the line program.
  void ProgramDestroy();
  /// True when its programs were built (the labels' too, where it has a
  /// font to draw them in): without them, a draw shows nothing or no text.
  bool Ready() const {
    return program.Name() != 0 &&
           (fontPath.empty() || (frequencyFont.QuadReady() && dBLabelFont.QuadReady()));
  }
  /// Builds the border buffer and vertex array.
  void InitializeBorder();
  /// Builds the linear-axis buffer and vertex array.
  void InitializeLinear();
  /// Builds the logarithmic-axis buffer and vertex array.
  void InitializeLog();
  /// Builds the dB-line buffer and vertex array.
  void InitializedB();

  /// Position of f (Hz) on the logarithmic axis, 0 to 1.
  float x_LogDisplacement(float f);
  /// Position of f (Hz) on the linear axis, 0 to 1 across the visible span.
  float x_LinearDisplacement(float f);
  /// Position of dB value v, 0 at the bottom edge, 1 at the top.
  float y_dBDisplacement(float v);

  /// Draws the border round the viewport.
  void DrawBorder();
  /// Draws the dB lines and their labels.
  void Draw_dB();
  /// Draws the label of the dB line at v.
  void Draw_dBText(float v);
  /// Draws the logarithmic frequency lines and labels.
  void DrawLogFrequency();
  /// Draws one logarithmic frequency label, the text as it stands.
  void DrawLogFrequencyText(float f, const char* text);
  /// Draws the linear frequency lines and labels.
  void DrawLinearFrequency();

  /// The dB lines the limits select, always within the chosen group.
  static dBLines ChoosedBLines(float upper, float lower);
  /// The linearRanges entry for a visible span in Hz.
  static int ChooseLinearRange(float span);

  /// Full path of the font file, empty when it would not fit.
  const char* FontPath() const { return fontPath.c_str(); }
  /// The frequency-label font.
  const FreeTypeFont& FrequencyFont() const { return frequencyFont; }
  /// The dB-label font.
  const FreeTypeFont& dBFont() const { return dBLabelFont; }

 private:
  /// What a picture is drawn from: the settings and the OpenGL state its
  /// pixels depend on. The limits and width are kept as their bits, so
  /// that a setting that is not a number still equals itself.
  struct Setting {
    GLint viewport[4];
    GLint target;  // the draw framebuffer
    GLint scissorOn;
    GLint scissor[4];
    GLint blendOn;
    GLint blend[6];  // source and destination factors, equations
    GLint srgbOn;
    GLint logarithmic;
    std::uint32_t upperLimit;
    std::uint32_t lowerLimit;
    std::uint32_t viewWidth;

    bool operator==(const Setting&) const = default;
  };
  /// Whether the kept picture is that of keptSetting, that setting is
  /// still settling (a new viewport or target: drawn, not yet kept), or it
  /// cannot be kept and is drawn at every Draw.
  enum class Kept { Nothing, Settling, Picture, Refused };

  /// The setting the next Draw draws from.
  Setting Current() const;
  /// Copies the viewport of the target just drawn into the store; false
  /// when its pixels would not come back unchanged or no store can be had.
  bool KeepPicture(const Setting& drawn, GLint readFramebuffer);
  /// Draws the whole grid.
  void DrawGrid();
  /// Copies the kept picture into the viewport of target, which stays bound
  /// for drawing, the read framebuffer as it was.
  void GivePicture(GLint target);

  GraphProgram program;
  GLuint borderBuffer;
  GLuint logBuffer;
  GLuint dBBuffer;
  GLuint linearBuffer;
  GLuint borderVertexArray;
  GLuint logVertexArray;
  GLuint dBVertexArray;
  GLuint linearVertexArray;
  GLint viewport[4];
  int fftSize;  // samples per transform
  bool logarithmic;
  float upperLimit;  // dB
  float lowerLimit;  // dB
  float viewWidth;   // fraction of the Nyquist frequency
  float sampleRate;  // Hz
  glm::vec4 borderColor;
  glm::vec4 majorColor;
  glm::vec4 minorColor;
  glm::vec4 dBColor;
  // Destroyed in reverse order: the dB-label font goes first.
  FreeTypeFont frequencyFont;
  FreeTypeFont dBLabelFont;
  float scale;    // of labels and line widths, 1 as designed
  int labelSize;  // pixels
  std::string fontPath;
  PictureStore picture;
  Setting keptSetting;
  Kept kept;
  int settling;  // draws left before a new viewport or target is kept
};
