/*
 * Builds the blur, variance and recombining shader programs and looks up the uniforms and
 * attributes that the drawing code sets later. Each build makes its program current before giving
 * the cached uniforms their starting values, and leaves it current afterwards. The locations
 * belong to the program just built, so build has to run before any drawing that uses them.
 */
#include "beauty/beauty_programs.h"

#include "beauty/shaders.h"

namespace velmora::beauty {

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

CombineLookupProgram::CombineLookupProgram(const ShaderProgramSource& source)
    : program(source.vertexShader, source.fragmentShader) {}

// One list of names serves every source this class is made with. GL ignores a uniform sent to
// location -1, but secondCoords has to be checked before it is enabled as an attribute.
void CombineLookupProgram::build(const Logger& log, float initialWhiten) {
  program.build(log);
  program.use();
  whiten.locate(program, "whitenLevel", initialWhiten);
  sourceImage = program.uniformLocation("inputImageTexture2");
  lookupImage = program.uniformLocation("inputImageTexture3");
  secondCoords = program.attributeLocation("inputTextureCoordinate2");
  texMatrix = program.uniformLocation("uTexMatrix");
  eyeCenters_ = program.uniformLocation("eyeCenters");
  eyeBulges_ = program.uniformLocation("eyeBulges");
  sourceEyeCenters_ = program.uniformLocation("sourceEyeCenters");
}

// Writes to whichever program is current, so this one must be in use first.
void CombineLookupProgram::setBulges(const mesh::BulgeMeshParams& params, const float* sourceMatrix) const {
  const float centres[4] = {params.center1[0], params.center1[1], params.center2[0], params.center2[1]};
  float inSource[4] = {centres[0], centres[1], centres[2], centres[3]};
  if (sourceMatrix != nullptr) {
    const float* m = sourceMatrix;
    for (int i = 0; i < 4; i += 2) {
      // Applies the matrix to (s, t, 0, 1), which is why its third column is not read. With m[0] =
      // 1, m[5] = -1, m[13] = 1 and the rest of these terms 0, a centre at (0.3, 0.2) lands at
      // (0.3, 0.8).
      inSource[i] = m[0] * centres[i] + m[4] * centres[i + 1] + m[12];
      inSource[i + 1] = m[1] * centres[i] + m[5] * centres[i + 1] + m[13];
    }
  }
  glUniform4fv(eyeCenters_, 1, centres);
  glUniform4fv(sourceEyeCenters_, 1, inSource);
  glUniform4f(eyeBulges_, params.radius1, params.radius2, params.scale, params.aspectRatio);
}

}  // namespace velmora::beauty
