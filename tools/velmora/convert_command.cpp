#include "convert_command.h"

#include <iostream>

#include "image_input.h"
#include "image_output.h"
#include "message_text.h"

namespace velmora::tool {

void runConvert(const ConvertArgs& args) {
  // Everything that can be wrong with the output is found before the input is read.
  const ImageFormat format = outputFormat(args.output);
  const OutputTarget target = planOutput(args.output, {args.input}, args.policy);
  const RgbaImage image = readImage(args.input);
  saveImage(image, target, format, EncodeOptions{args.quality});
  std::cout << printableLine("wrote " + args.output + " (" + std::to_string(image.width()) + " x " +
                             std::to_string(image.height()) + (image.hasAlpha() ? ", with alpha" : "") + ")")
            << "\n";
}

}  // namespace velmora::tool
