#include "beauty/beauty_programs.h"

#include "beauty/shaders.h"

namespace velmora::beauty {

BulgeProgram::BulgeProgram() : program(bulgeProgram.vertexShader, bulgeProgram.fragmentShader) {}

void BulgeProgram::build(const Logger& log) {
  program.build(log);
  program.use();
  aspectRatio_ = program.uniformLocation("aspectRatio");
  radius_ = program.uniformLocation("radius");
  scale_ = program.uniformLocation("scale");
  center_ = program.uniformLocation("center");
}

void BulgeProgram::setBulge(float aspectRatio, float radius, float scale, const float* center) const {
  program.use();
  glUniform1f(aspectRatio_, aspectRatio);
  glUniform1f(radius_, radius);
  glUniform1f(scale_, scale);
  glUniform2fv(center_, 1, center);
}

BlurProgram::BlurProgram() : program(blurProgram.vertexShader, blurProgram.fragmentShader) {}

void BlurProgram::build(const Logger& log, float initialRatio) {
  program.build(log);
  program.use();
  ratio.locate(program, "eyesDistanceRatio", initialRatio);
}

VarianceProgram::VarianceProgram() : program(varianceProgram.vertexShader, varianceProgram.fragmentShader) {}

void VarianceProgram::build(const Logger& log, float initialRatio, float initialSoften) {
  program.build(log);
  program.use();
  ratio.locate(program, "eyesDistanceRatio", initialRatio);
  soften.locate(program, "softenLevel", initialSoften);
  secondImage = program.uniformLocation("inputImageTexture2");
  secondCoords = program.attributeLocation("inputTextureCoordinate2");
}

CombineLookupProgram::CombineLookupProgram()
    : program(combineLookupProgram.vertexShader, combineLookupProgram.fragmentShader) {}

void CombineLookupProgram::build(const Logger& log, float initialWhiten) {
  program.build(log);
  program.use();
  whiten.locate(program, "whitenLevel", initialWhiten);
  sourceImage = program.uniformLocation("inputImageTexture2");
  lookupImage = program.uniformLocation("inputImageTexture3");
  secondCoords = program.attributeLocation("inputTextureCoordinate2");
}

}  // namespace velmora::beauty
