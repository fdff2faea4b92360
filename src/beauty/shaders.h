#pragma once

namespace velmora::beauty {

// GLSL ES 1.00 sources of every pass, and the vertex/fragment pairs that make the programs.

extern const char kPlainVertexShader[];
extern const char kTexMatrixVertexShader[];
extern const char kCombineVertexShader[];
extern const char kCombineTexMatrixVertexShader[];
extern const char kHBlurVertexShader[];
extern const char kVarianceVertexShader[];
// The mesh passes in the band along the frame's border (see below).
extern const char kBandVertexShader[];
extern const char kBandTexMatrixVertexShader[];
extern const char kCombineBandVertexShader[];
extern const char kCombineBandTexMatrixVertexShader[];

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
// Every pass drawn through a mesh fades the mesh's displacement out towards the frame's border
// (border_fade.h), so that the picture's edges stay where they are. A band inside the border on,
// the camera draws its mesh passes with the programs of before, to the bit; in the band, with
// these, through the mesh's triangles cut into pieces (CameraPipeline). The photo's mesh pass
// fades in its fragments (kMeshCopyFragmentShader).
extern const char kMeshCopyFragmentShader[];
extern const char kBandCopyFragmentShader[];
extern const char kOesBandCopyFragmentShader[];
extern const char kCombineBandFragmentShader[];
extern const char kOesCombineBandFragmentShader[];
extern const char kRegionBandFragmentShader[];
extern const char kOesRegionBandFragmentShader[];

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
extern const ShaderProgramSource bandCopyProgram;
extern const ShaderProgramSource oesBandCopyProgram;
extern const ShaderProgramSource combineBandProgram;
extern const ShaderProgramSource oesCombineBandProgram;
extern const ShaderProgramSource regionBandProgram;
extern const ShaderProgramSource oesRegionBandProgram;

// Full-screen quad of every pass after the first, as a triangle strip.
extern const float kFullQuadPositions[8];
extern const float kFullQuadTexCoords[8];

}  // namespace velmora::beauty
