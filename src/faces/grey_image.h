#pragma once

// Grey copies of an RGBA picture for the face detector and the landmark fit.

#include <dlib/array2d.h>
#include <dlib/geometry.h>

#include "velmora/image.h"

namespace velmora::faces {

using GreyImage = dlib::array2d<unsigned char>;

// A grey copy of the whole picture, scaled so that its longer side is `longerSide` (shrunk by
// block means, enlarged bilinearly). `scale` receives copy pixels per picture pixel: a picture
// point p lies at about p * scale in the copy. Shrinks on up to `threads` threads.
GreyImage scaledGrey(const ImageView& picture, int longerSide, double& scale, int threads = 1);

// A grey copy of the part of the picture inside `area` (picture pixels, clipped to it), shrunk by
// the whole factor `factor` (block means). `toPicture` receives the map from copy pixels to
// picture pixels (pixel centres). Shrinks on up to `threads` threads.
GreyImage regionGrey(const ImageView& picture, const dlib::drectangle& area, int factor,
                     dlib::point_transform_affine& toPicture, int threads = 1);

}  // namespace velmora::faces
