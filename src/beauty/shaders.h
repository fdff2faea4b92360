#pragma once

namespace velmora::beauty {

// GLSL ES 1.00 sources of every pass, and the vertex/fragment pairs that make the programs.

extern const char kPlainVertexShader[];
extern const char kTexMatrixVertexShader[];
extern const char kCombineVertexShader[];
extern const char kCombineTexMatrixVertexShader[];
extern const char kHBlurVertexShader[];
extern const char kVarianceVertexShader[];

extern const char kCopyFragmentShader[];
extern const char kOesCopyFragmentShader[];
extern const char kSkinMaskFragmentShader[];
extern const char kOesSkinMaskFragmentShader[];
extern const char kBlurFragmentShader[];
extern const char kVarianceFragmentShader[];
extern const char kCombineLookupFragmentShader[];
extern const char kOesCombineLookupFragmentShader[];
extern const char kHalfLookupFragmentShader[];
extern const char kRegionMeshFragmentShader[];
extern const char kOesRegionMeshFragmentShader[];

struct ShaderProgramSource {
  const char* vertexShader;
  const char* fragmentShader;
};

extern const ShaderProgramSource copyProgram;
extern const ShaderProgramSource oesCopyProgram;
extern const ShaderProgramSource skinMaskProgram;
extern const ShaderProgramSource blurProgram;
extern const ShaderProgramSource varianceProgram;
extern const ShaderProgramSource combineLookupProgram;
extern const ShaderProgramSource halfLookupProgram;
// The camera passes that read the input itself, not a copy of it, and the fused last passes.
extern const ShaderProgramSource oesSkinMaskProgram;
extern const ShaderProgramSource oesCombineLookupProgram;
extern const ShaderProgramSource regionMeshProgram;
extern const ShaderProgramSource oesRegionMeshProgram;

// Full-screen quad of every pass after the first, as a triangle strip.
extern const float kFullQuadPositions[8];
extern const float kFullQuadTexCoords[8];

}  // namespace velmora::beauty
