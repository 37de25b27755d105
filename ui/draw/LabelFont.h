// The font the view's labels, read-out and messages are drawn in: a file of
// the bundle, found beside the interface library.
#pragma once

/// The labels' font file, in the bundle's directory.
inline constexpr const char* kLabelFontFileName = "sui generis rg.otf";
