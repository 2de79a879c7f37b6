#pragma once

// Replacing an image or video layer's media in place: the aspect question and the edits. The layer
// keeps its id, name, place, transform and timed items; only the media fields (and, when asked,
// the height) change.

#include "model/Geometry.h"
#include "model/Layer.h"

#include <QString>

#include <optional>
#include <string>

namespace knt {

class MediaPrompts;

namespace mediareplace {

enum class AspectChoice { keepCurrentSize, useNewAspect, cancel };

// True when the two sizes are all positive and their aspect ratios differ by 0.1 % of the larger
// one or more: only then is the person asked.
bool aspectsDiffer(Size current, Size natural);
// The alert's text for the two sizes.
QString aspectQuestion(Size current, Size natural);
// Asks through the prompts when the aspects differ, else keeps the current size.
AspectChoice askAspectChoice(MediaPrompts& prompts, Size current, Size natural);

// The image edit: new bytes, and the height following the new aspect when asked.
void applyImageReplacement(Layer& layer, const SharedBytes& bytes, Size natural, AspectChoice choice);

// The video edit: path, bookmark, duration (at least 0.001 s; not finite counts as 0.001), the clip cut
// to what the new source supplies from its offset (never longer, never under 0.05 s), and the
// height following the new aspect when asked.
void applyVideoReplacement(Layer& layer, const std::string& path, const SharedBytes& bookmark, double duration,
                           Size natural, AspectChoice choice);

// Reads a replacement image: its bytes and its pixel size, or an error text (unreadable, too
// large, not an image).
struct ImageFile {
    SharedBytes bytes;
    Size size;
    QString error;
};
ImageFile readImageFile(const QString& path);

} // namespace mediareplace
} // namespace knt
