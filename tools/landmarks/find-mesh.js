#!/usr/bin/env node
// Finds every face in decoded RGBA pixels read from standard input and prints, as JSON, each
// face's 478-point mesh (468 + two irises) at sub-pixel precision, or why the face was refused.
// The protocol is described in README.md beside this file.
'use strict';

const fs = require('fs');
const path = require('path');

const kExit = { ok: 0, usage: 2, input: 3, noFace: 4, failed: 5, missing: 6 };
const kUsage = 'usage: find-mesh.js [--with-68] [--half-turn on|off] [--min-score S] [--max-faces N] < RGBA';

// The longest side the models see; larger pictures are shrunk by a whole factor first (the mesh
// model works on a 192-pixel crop of each face, so only faces under ~20 px lose anything).
const kMaxWorkingSide = 4096;
const kMaxSide = 65535;
const kHeaderMaxBytes = 64;

// Plausibility limits, in eye distances (centre to centre) unless said otherwise. Measured on
// real portraits (docs/landmarks-accuracy.md): frontal faces give 0.9..1.3 for the mouth depth,
// eye width ratios above 0.6 up to a 45-degree turn, no reversed triangles.
const kMinMouthDepth = 0.5;
const kMinChinDepth = 1.0;
const kMinEyeWidthRatio = 0.35;
const kMaxReversedTriangleShare = 0.12;
const kMaxHalfTurnDisagreement = 0.2;
// On a face turned far away the outline of the far side reaches the eye: the mesh is then a
// frontal face laid over a turned one (0.24..0.9 on real faces that fit, 0.0 on two that did not).
const kMinOutlineMargin = 0.12;
// Cutting to whole pixels leaves 0.29 px (root mean square) between the library's points and our
// sub-pixel ones; much more means the two do not describe the same mesh.
const kMaxFitResidual = 1.0;
// Faces of the two passes are the same face when their boxes overlap this much.
const kMinBoxOverlap = 0.3;

// Mesh points (the common 468-point topology).
const kEye33 = [33, 133];
const kEye263 = [263, 362];
const kMouthCentre = [13, 14];
const kNoseTip = 1;
const kChin = 152;
// Silhouette points at eye height on the side of the eye with corners 33/133, and on the other.
const kOutlineByEye33 = [127, 234, 93, 162];
const kOutlineByEye263 = [356, 454, 323, 389];
const kSilhouette = [10, 338, 297, 332, 284, 251, 389, 356, 454, 323, 361, 288, 397, 365, 379, 378, 400, 377,
  152, 148, 176, 149, 150, 136, 172, 58, 132, 93, 234, 127, 162, 21, 54, 103, 67, 109];
// Contours around each eye, keyed as the iris model's 71 contour outputs are (see irisContours).
const kEyeContours = {
  eye33: {
    upper0: [246, 161, 160, 159, 158, 157, 173], lower0: [33, 7, 163, 144, 145, 153, 154, 155, 133],
    upper1: [247, 30, 29, 27, 28, 56, 190], lower1: [130, 25, 110, 24, 23, 22, 26, 112, 243],
    upper2: [113, 225, 224, 223, 222, 221, 189], lower2: [226, 31, 228, 229, 230, 231, 232, 233, 244],
    lower3: [143, 111, 117, 118, 119, 120, 121, 128, 245],
    browUpper: [156, 70, 63, 105, 66, 107, 55, 193], browLower: [35, 124, 46, 53, 52, 65],
  },
  eye263: {
    upper0: [466, 388, 387, 386, 385, 384, 398], lower0: [263, 249, 390, 373, 374, 380, 381, 382, 362],
    upper1: [467, 260, 259, 257, 258, 286, 414], lower1: [359, 255, 339, 254, 253, 252, 256, 341, 463],
    upper2: [342, 445, 444, 443, 442, 441, 413], lower2: [446, 261, 448, 449, 450, 451, 452, 453, 464],
    lower3: [372, 340, 346, 347, 348, 349, 350, 357, 465],
    browUpper: [383, 300, 293, 334, 296, 336, 285, 417], browLower: [265, 353, 276, 283, 282, 295],
  },
};
// Which of the iris model's outputs belong to each contour.
const kIrisContours = {
  upper0: [9, 10, 11, 12, 13, 14, 15], upper1: [25, 26, 27, 28, 29, 30, 31], upper2: [41, 42, 43, 44, 45, 46, 47],
  lower0: [0, 1, 2, 3, 4, 5, 6, 7, 8], lower1: [16, 17, 18, 19, 20, 21, 22, 23, 24],
  lower2: [32, 33, 34, 35, 36, 37, 38, 39, 40], lower3: [54, 55, 56, 57, 58, 59, 60, 61, 62],
  browUpper: [63, 64, 65, 66, 67, 68, 69, 70], browLower: [48, 49, 50, 51, 52, 53],
};
// The eye model's brows lie lower than the brow (by 7 px on a face 112 px between the eyes, where
// the mesh model's own enclose it): its eye contours replace the mesh's, its brows do not.
const kRefinedContours = ['upper0', 'upper1', 'upper2', 'lower0', 'lower1', 'lower2', 'lower3'];
const kIrisFirstOutput = 71;
const kIrisOutputs = 76;
const kIrisCrop = 64;
const kEyeBoxScale = 2.3;
// Eyes whose depths differ by more than this (crop units) look sideways: the eye model then only
// refines the lids of the nearer eye.
const kMaxEyeDepthDifference = 30;

class ExitError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

function parseArgs(argv) {
  const o = { with68: false, halfTurn: true, minScore: 0.5, maxFaces: 20 };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new ExitError(kExit.usage, `${a} needs a value`);
      return argv[++i];
    };
    if (a === '--help' || a === '-h') {
      o.help = true;
    } else if (a === '--with-68') {
      o.with68 = true;
    } else if (a === '--half-turn') {
      const v = value();
      if (v !== 'on' && v !== 'off') throw new ExitError(kExit.usage, `--half-turn takes on or off, not ${v}`);
      o.halfTurn = v === 'on';
    } else if (a === '--min-score') {
      o.minScore = Number(value());
      if (!(o.minScore >= 0 && o.minScore <= 1)) throw new ExitError(kExit.usage, '--min-score takes a number in 0..1');
    } else if (a === '--max-faces') {
      o.maxFaces = Number(value());
      if (!Number.isInteger(o.maxFaces) || o.maxFaces < 1 || o.maxFaces > 100) {
        throw new ExitError(kExit.usage, '--max-faces takes a whole number in 1..100');
      }
    } else {
      throw new ExitError(kExit.usage, `unknown argument ${a}`);
    }
  }
  return o;
}

function readStdin() {
  const chunks = [];
  const buffer = Buffer.alloc(1 << 20);
  for (;;) {
    let n;
    try {
      n = fs.readSync(0, buffer, 0, buffer.length, null);
    } catch (err) {
      if (err.code === 'EAGAIN') continue;
      if (err.code === 'EOF') break;
      throw new ExitError(kExit.input, `cannot read standard input: ${err.code || err.message}`);
    }
    if (n === 0) break;
    chunks.push(Buffer.from(buffer.subarray(0, n)));
  }
  return Buffer.concat(chunks);
}

// "RGBA <width> <height>\n" then width * height * 4 bytes, rows top first.
function parseImage(bytes) {
  const newline = bytes.indexOf(0x0a);
  if (newline < 0 || newline > kHeaderMaxBytes) {
    throw new ExitError(kExit.input, 'the input does not start with a header line "RGBA <width> <height>"');
  }
  const header = bytes.toString('latin1', 0, newline).replace(/\r$/, '');
  const m = /^RGBA ([0-9]{1,5}) ([0-9]{1,5})$/.exec(header);
  if (!m) throw new ExitError(kExit.input, `bad header line "${header}", expected "RGBA <width> <height>"`);
  const width = Number(m[1]);
  const height = Number(m[2]);
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    throw new ExitError(kExit.input, `picture size ${width} x ${height} outside 1..${kMaxSide}`);
  }
  const expected = width * height * 4;
  const got = bytes.length - newline - 1;
  if (got !== expected) {
    throw new ExitError(kExit.input, `${width} x ${height} RGBA needs ${expected} bytes of pixels, got ${got}`);
  }
  return { width, height, rgba: bytes.subarray(newline + 1) };
}

// RGB of the picture shrunk by a whole factor (mean of each factor x factor block), optionally
// turned by half a turn.
function workingRgb(image, factor, halfTurn) {
  const w = Math.floor(image.width / factor);
  const h = Math.floor(image.height / factor);
  const rgb = new Int32Array(w * h * 3);
  const n = factor * factor;
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const o = halfTurn ? ((h - 1 - y) * w + (w - 1 - x)) * 3 : (y * w + x) * 3;
      for (let c = 0; c < 3; ++c) {
        let s = 0;
        for (let dy = 0; dy < factor; ++dy) {
          const row = (y * factor + dy) * image.width;
          for (let dx = 0; dx < factor; ++dx) s += image.rgba[(row + x * factor + dx) * 4 + c];
        }
        rgb[o + c] = Math.round(s / n);
      }
    }
  }
  return { width: w, height: h, rgb };
}

// Node's fetch cannot read file:// addresses, which is how the models are loaded from the
// package.
function allowFileFetch() {
  const networkFetch = globalThis.fetch;
  globalThis.fetch = async (url, init) => {
    const address = String(url);
    if (address.startsWith('file://')) return new Response(fs.readFileSync(new URL(address)));
    return networkFetch(url, init);
  };
}

function packageDir(name) {
  try {
    return path.dirname(require.resolve(`${name}/package.json`));
  } catch (err) {
    if (err.code === 'ERR_PACKAGE_PATH_NOT_EXPORTED') {
      return path.join(__dirname, 'node_modules', name);
    }
    throw new ExitError(kExit.missing, `the package ${name} is not installed; install it with: ./run landmarks-deps`);
  }
}

async function loadHuman(options) {
  const humanDir = packageDir('@vladmandic/human');
  const wasmDir = path.join(packageDir('@tensorflow/tfjs-backend-wasm'), 'dist');
  if (!fs.existsSync(path.join(humanDir, 'models', 'facemesh.json'))) {
    throw new ExitError(kExit.missing, `no face models in ${humanDir}/models; install them with: ./run landmarks-deps`);
  }
  const { Human } = require(path.join(humanDir, 'dist', 'human.node-wasm.js'));
  const off = { enabled: false };
  const human = new Human({
    backend: 'wasm',
    wasmPath: `${wasmDir}${path.sep}`,
    modelBasePath: `file://${path.join(humanDir, 'models')}/`,
    debug: false,
    async: false,
    warmup: 'none',
    cacheSensitivity: 0,
    skipAllowed: false,
    filter: off, gesture: off, body: off, hand: off, object: off, segmentation: off,
    face: {
      enabled: true,
      // Without the crop turned to the eyes' line a tilted face is lost.
      detector: { rotation: true, maxDetected: options.maxFaces, minConfidence: options.minScore, return: true },
      mesh: { enabled: true },
      // The eye model runs here, on the returned crop (see refineEyes).
      iris: off,
      attention: off, emotion: off, description: off, antispoof: off, liveness: off,
    },
  });
  await human.load();
  const meshModel = human.models.models.facemesh;
  if (!meshModel) throw new ExitError(kExit.failed, 'the face mesh model did not load');
  const { loadGraphModel } = human.tf;
  const irisModel = await loadGraphModel(`file://${path.join(humanDir, 'models', 'iris.json')}`);
  return { human, tf: human.tf, meshModel, irisModel, triangles: human.faceTriangulation };
}

// --- geometry --------------------------------------------------------------------------------

function mean(points, indices) {
  let x = 0;
  let y = 0;
  for (const i of indices) {
    x += points[i][0];
    y += points[i][1];
  }
  return [x / indices.length, y / indices.length];
}

const sub = (a, b) => [a[0] - b[0], a[1] - b[1]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1];
const cross = (a, b) => a[0] * b[1] - a[1] * b[0];
const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1]);

// Least-squares affine map taking crop coordinates to picture coordinates, fitted to the whole-
// pixel mesh the library returns: each whole pixel stands for the middle of the pixel it cut
// to (trunc cuts towards zero, so the middle lies on the far side of zero for negative values).
function fitAffine(raw, truncated) {
  const rows = [[], []];
  for (let c = 0; c < 2; ++c) {
    const ata = [[0, 0, 0], [0, 0, 0], [0, 0, 0]];
    const atb = [0, 0, 0];
    for (let i = 0; i < raw.length; ++i) {
      const t = truncated[i][c];
      if (t === 0) continue;
      const target = t + (t > 0 ? 0.5 : -0.5);
      const v = [raw[i][0], raw[i][1], 1];
      for (let r = 0; r < 3; ++r) {
        atb[r] += v[r] * target;
        for (let k = 0; k < 3; ++k) ata[r][k] += v[r] * v[k];
      }
    }
    rows[c] = solve3(ata, atb);
  }
  let squares = 0;
  let count = 0;
  for (let i = 0; i < raw.length; ++i) {
    const p = applyAffine(rows, raw[i]);
    for (let c = 0; c < 2; ++c) {
      if (truncated[i][c] === 0) continue;
      squares += (p[c] - (truncated[i][c] + (truncated[i][c] > 0 ? 0.5 : -0.5))) ** 2;
      ++count;
    }
  }
  return { rows, rms: Math.sqrt(squares / Math.max(count, 1)) };
}

function solve3(a, b) {
  const m = a.map((row, i) => [...row, b[i]]);
  for (let col = 0; col < 3; ++col) {
    let pivot = col;
    for (let r = col + 1; r < 3; ++r) if (Math.abs(m[r][col]) > Math.abs(m[pivot][col])) pivot = r;
    [m[col], m[pivot]] = [m[pivot], m[col]];
    if (m[col][col] === 0) return [0, 0, 0];
    for (let r = 0; r < 3; ++r) {
      if (r === col) continue;
      const f = m[r][col] / m[col][col];
      for (let k = col; k < 4; ++k) m[r][k] -= f * m[col][k];
    }
  }
  return [m[0][3] / m[0][0], m[1][3] / m[1][1], m[2][3] / m[2][2]];
}

const applyAffine = (rows, p) => [rows[0][0] * p[0] + rows[0][1] * p[1] + rows[0][2],
  rows[1][0] * p[0] + rows[1][1] * p[1] + rows[1][2]];

function segmentsCross(a, b, c, d) {
  const d1 = cross(sub(b, a), sub(c, a));
  const d2 = cross(sub(b, a), sub(d, a));
  const d3 = cross(sub(d, c), sub(a, c));
  const d4 = cross(sub(d, c), sub(b, c));
  return d1 * d2 < 0 && d3 * d4 < 0;
}

function polygonCrossings(points) {
  let n = 0;
  for (let i = 0; i < points.length; ++i) {
    const a = points[i];
    const b = points[(i + 1) % points.length];
    for (let j = i + 2; j < points.length; ++j) {
      if (i === 0 && j === points.length - 1) continue;
      if (segmentsCross(a, b, points[j], points[(j + 1) % points.length])) ++n;
    }
  }
  return n;
}

function boxOverlap(a, b) {
  const x0 = Math.max(a[0], b[0]);
  const y0 = Math.max(a[1], b[1]);
  const x1 = Math.min(a[0] + a[2], b[0] + b[2]);
  const y1 = Math.min(a[1] + a[3], b[1] + b[3]);
  const inter = Math.max(0, x1 - x0) * Math.max(0, y1 - y0);
  const union = a[2] * a[3] + b[2] * b[3] - inter;
  return union > 0 ? inter / union : 0;
}

// --- the models ------------------------------------------------------------------------------

// The mesh model's raw output (crop coordinates of the 192-pixel face crop, with depth).
function rawMesh(models, crop) {
  const { tf } = models;
  return tf.tidy(() => {
    const outputs = models.meshModel.execute(tf.expandDims(crop, 0));
    const list = Array.isArray(outputs) ? outputs : [outputs];
    const mesh = list.find((t) => t.shape[t.shape.length - 1] === 1404);
    return tf.reshape(mesh, [-1, 3]).arraySync();
  });
}

// Refines both eyes with the eye model, as the library means to: the crop of the eye with
// corners 263/362 is mirrored for the model and its outputs mirrored back; the other eye is used
// as it is. (The library mirrors both crops but only one set of outputs.) Returns the 478 raw
// points with the irises appended, 468..472 for the eye with corners 33/133 and 473..477 for the
// other, as the common 478-point layout numbers them.
function refineEyes(models, crop, raw) {
  const { tf } = models;
  const size = crop.shape[0];
  const eyes = [
    { name: 'eye33', corners: kEye33, mirrored: false },
    { name: 'eye263', corners: kEye263, mirrored: true },
  ];
  const boxes = eyes.map((eye) => {
    const a = raw[eye.corners[0]];
    const b = raw[eye.corners[1]];
    const cx = (a[0] + b[0]) / 2;
    const cy = (a[1] + b[1]) / 2;
    const half = (kEyeBoxScale * Math.max(Math.abs(a[0] - b[0]), Math.abs(a[1] - b[1]))) / 2;
    return { x0: cx - half, y0: cy - half, side: 2 * half };
  });
  const outputs = tf.tidy(() => {
    const batch = tf.expandDims(crop, 0);
    const crops = eyes.map((eye, k) => {
      const b = boxes[k];
      const c = tf.image.cropAndResize(batch, [[b.y0 / size, b.x0 / size, (b.y0 + b.side) / size, (b.x0 + b.side) / size]],
        [0], [kIrisCrop, kIrisCrop]);
      return eye.mirrored ? tf.image.flipLeftRight(c) : c;
    });
    return models.irisModel.execute(tf.concat(crops)).arraySync();
  });
  const perEye = eyes.map((eye, k) => {
    const values = outputs[k].flat(Infinity);
    const b = boxes[k];
    const points = [];
    for (let i = 0; i < kIrisOutputs; ++i) {
      const u = values[3 * i] / kIrisCrop;
      points.push([(eye.mirrored ? 1 - u : u) * b.side + b.x0, (values[3 * i + 1] / kIrisCrop) * b.side + b.y0,
        values[3 * i + 2]]);
    }
    return points;
  });
  const out = raw.map((p) => [...p]);
  const replace = (k, keys) => {
    const contours = kEyeContours[eyes[k].name];
    for (const key of keys) {
      contours[key].forEach((meshIndex, j) => {
        const p = perEye[k][kIrisContours[key][j]];
        out[meshIndex] = [p[0], p[1], (p[2] + raw[meshIndex][2]) / 2];
      });
    }
  };
  const depthDifference = raw[kEye263[0]][2] - raw[kEye33[0]][2];
  if (Math.abs(depthDifference) < kMaxEyeDepthDifference) {
    replace(0, kRefinedContours);
    replace(1, kRefinedContours);
  } else {
    // Only the lids of the eye nearer the camera.
    replace(depthDifference < 0 ? 1 : 0, ['upper0', 'lower0']);
  }
  for (let k = 0; k < 2; ++k) {
    for (let i = kIrisFirstOutput; i < kIrisOutputs; ++i) out.push(perEye[k][i]);
  }
  return out;
}

// Every face the library finds in one RGB picture: detection score, mesh score, 478 points in
// the picture's pixels (sub-pixel).
async function meshFaces(models, picture) {
  const { human, tf } = models;
  const input = tf.tensor4d(picture.rgb, [1, picture.height, picture.width, 3], 'int32');
  let result;
  try {
    result = await human.detect(input);
  } finally {
    tf.dispose(input);
  }
  const faces = [];
  for (const face of result.face) {
    const crop = face.tensor;
    try {
      if (!crop || face.mesh.length < 468) continue;
      const raw = rawMesh(models, crop);
      const fit = fitAffine(raw.slice(0, 468), face.mesh.slice(0, 468));
      const refined = refineEyes(models, crop, raw);
      faces.push({
        score: face.boxScore,
        meshScore: face.faceScore,
        fitRms: fit.rms,
        mesh: refined.map((p) => applyAffine(fit.rows, p)),
        plainMesh: raw.map((p) => applyAffine(fit.rows, p)),
      });
    } finally {
      tf.dispose(crop);
    }
  }
  return faces;
}

function boxOf(points) {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const [x, y] of points) {
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  return [x0, y0, x1 - x0, y1 - y0];
}

// --- our own plausibility check ---------------------------------------------------------------

function plausibility(mesh, triangles, plainMesh) {
  const reasons = [];
  const e1 = mean(mesh, kEye33);
  const e2 = mean(mesh, kEye263);
  const eyeDistance = dist(e1, e2);
  const measures = { eyeDistance };
  if (!(eyeDistance > 1)) {
    reasons.push('the eyes lie on top of each other');
    return { reasons, measures };
  }
  const across = [(e2[0] - e1[0]) / eyeDistance, (e2[1] - e1[1]) / eyeDistance];
  const down = [-across[1], across[0]];
  const eyes = [(e1[0] + e2[0]) / 2, (e1[1] + e2[1]) / 2];
  const depth = (p) => dot(sub(p, eyes), down) / eyeDistance;
  const side = (p) => dot(sub(p, eyes), across) / eyeDistance;

  measures.mouthDepth = depth(mean(mesh, kMouthCentre));
  measures.chinDepth = depth(mesh[kChin]);
  if (measures.mouthDepth < kMinMouthDepth || measures.chinDepth < kMinChinDepth || depth(mesh[kNoseTip]) <= 0) {
    reasons.push(`the eyes are not above the nose, mouth and chin (mouth ${measures.mouthDepth.toFixed(2)}, `
      + `chin ${measures.chinDepth.toFixed(2)} eye distances below them)`);
  }

  const w1 = dist(mesh[kEye33[0]], mesh[kEye33[1]]);
  const w2 = dist(mesh[kEye263[0]], mesh[kEye263[1]]);
  measures.eyeWidthRatio = Math.min(w1, w2) / Math.max(w1, w2, 1e-9);
  const nose = side(mesh[kNoseTip]);
  const outer1 = side(mesh[kEye33[0]]);
  const outer2 = side(mesh[kEye263[0]]);
  if (measures.eyeWidthRatio < kMinEyeWidthRatio || !(nose > outer1 && nose < outer2)) {
    reasons.push(`one eye is hidden (eye widths ${measures.eyeWidthRatio.toFixed(2)} of each other, `
      + `nose tip ${nose > outer1 && nose < outer2 ? 'between' : 'outside'} the eyes)`);
  }

  measures.outlineMargin = Math.min(side(mesh[kEye33[0]]) - Math.max(...kOutlineByEye33.map((i) => side(mesh[i]))),
    Math.min(...kOutlineByEye263.map((i) => side(mesh[i]))) - side(mesh[kEye263[0]]));
  if (measures.outlineMargin < kMinOutlineMargin) {
    reasons.push(`turned too far: the outline reaches an eye (${measures.outlineMargin.toFixed(2)} eye distances `
      + 'between them)');
  }

  const outline = kSilhouette.map((i) => mesh[i]);
  measures.outlineCrossings = polygonCrossings(outline);
  let reversed = 0;
  let total = 0;
  for (let t = 0; t + 2 < triangles.length; t += 3) {
    const a = plainMesh[triangles[t]];
    const area = cross(sub(plainMesh[triangles[t + 1]], a), sub(plainMesh[triangles[t + 2]], a));
    if (area === 0) continue;
    ++total;
    if (area > 0) ++reversed;
  }
  // The library's triangle table winds clockwise on the picture (y down) for an upright face.
  measures.reversedTriangleShare = total > 0 ? Math.min(reversed, total - reversed) / total : 1;
  if (measures.outlineCrossings > 0 || measures.reversedTriangleShare > kMaxReversedTriangleShare) {
    reasons.push(`the mesh is folded (outline crosses itself ${measures.outlineCrossings} times, `
      + `${(100 * measures.reversedTriangleShare).toFixed(0)}% of its triangles reversed)`);
  }
  return { reasons, measures };
}

// --- the 68-point model ------------------------------------------------------------------------

async function find68(picture) {
  const modelDir = path.join(packageDir('@vladmandic/face-api'), 'model');
  if (!fs.existsSync(path.join(modelDir, 'face_landmark_68_model.bin'))) {
    throw new ExitError(kExit.missing, `no 68-point model in ${modelDir}; install it with: ./run landmarks-deps`);
  }
  const faceapi = require(path.join(packageDir('@vladmandic/face-api'), 'dist', 'face-api.node-wasm.js'));
  await faceapi.nets.ssdMobilenetv1.loadFromDisk(modelDir);
  await faceapi.nets.faceLandmark68Net.loadFromDisk(modelDir);
  const input = faceapi.tf.tensor3d(picture.rgb, [picture.height, picture.width, 3], 'int32');
  try {
    const faces = await faceapi.detectAllFaces(input, new faceapi.SsdMobilenetv1Options({ minConfidence: 0.3 }))
      .withFaceLandmarks();
    return faces.map((f) => ({
      box: [f.detection.box.x, f.detection.box.y, f.detection.box.width, f.detection.box.height],
      points: f.landmarks.positions.map((p) => [p.x, p.y]),
    }));
  } finally {
    input.dispose();
  }
}

// --- main ------------------------------------------------------------------------------------

const round = (v) => Math.round(v * 1000) / 1000;
const roundPoints = (points) => points.map(([x, y]) => [round(x), round(y)]);

async function run(options, image) {
  allowFileFetch();
  const models = await loadHuman(options);
  const factor = Math.max(1, Math.ceil(Math.max(image.width, image.height) / kMaxWorkingSide));
  // Back from the shrunk picture's pixel centres to the original's.
  const toPicture = (points) => points.map(([x, y]) => [x * factor + (factor - 1) / 2, y * factor + (factor - 1) / 2]);
  const upright = workingRgb(image, factor, false);
  const found = await meshFaces(models, upright);
  let turned = null;
  if (options.halfTurn && found.length > 0) {
    const turnedPicture = workingRgb(image, factor, true);
    turned = (await meshFaces(models, turnedPicture)).map((f) => ({
      ...f, mesh: f.mesh.map(([x, y]) => [upright.width - 1 - x, upright.height - 1 - y]),
    }));
  }
  const faces68 = options.with68 && found.length > 0 ? await find68(upright) : [];

  const faces = found.map((face) => {
    const { reasons, measures } = plausibility(face.mesh, models.triangles, face.plainMesh);
    // The whole-pixel mesh the library gave, against our sub-pixel map of the same model output.
    measures.fitResidual = face.fitRms;
    if (face.fitRms > kMaxFitResidual) {
      reasons.push(`the library's points do not follow its mesh model (${face.fitRms.toFixed(2)} px apart)`);
    }
    const box = boxOf(face.mesh.slice(0, 468));
    const check = { measures };
    if (turned) {
      let best = null;
      let bestOverlap = kMinBoxOverlap;
      for (const other of turned) {
        const overlap = boxOverlap(box, boxOf(other.mesh.slice(0, 468)));
        if (overlap >= bestOverlap) {
          best = other;
          bestOverlap = overlap;
        }
      }
      if (best) {
        let sum = 0;
        for (let i = 0; i < 468; ++i) sum += dist(face.mesh[i], best.mesh[i]);
        measures.halfTurnDisagreement = sum / 468 / measures.eyeDistance;
        measures.halfTurnScore = best.score;
        // An upside-down face is found with a lower score than the same face upright, and its
        // mesh then puts the eyes on the mouth: a face the turned copy sees better, elsewhere,
        // is this one upside down.
        if (measures.halfTurnDisagreement > kMaxHalfTurnDisagreement && best.score > face.score) {
          reasons.push(`upside down: the half-turned picture shows this face with a higher score `
            + `(${best.score.toFixed(2)} against ${face.score.toFixed(2)}) and its points elsewhere `
            + `(${measures.halfTurnDisagreement.toFixed(2)} eye distances apart on average)`);
        }
      } else {
        measures.halfTurnDisagreement = null;
      }
    }
    const out = {
      score: round(face.score),
      meshScore: round(face.meshScore),
      box: box.map((v, i) => round(i < 2 ? v * factor + (factor - 1) / 2 : v * factor)),
      passed: reasons.length === 0,
      reasons,
      check: Object.fromEntries(Object.entries(check.measures).map(([k, v]) => [k, v === null ? null : round(v)])),
    };
    if (out.passed) {
      out.mesh = roundPoints(toPicture(face.mesh));
      if (options.with68) {
        let match = null;
        let bestOverlap = kMinBoxOverlap;
        for (const f of faces68) {
          const overlap = boxOverlap(box, f.box);
          if (overlap >= bestOverlap) {
            match = f;
            bestOverlap = overlap;
          }
        }
        out.points68 = match ? roundPoints(toPicture(match.points)) : null;
      }
    }
    return out;
  });
  return { width: image.width, height: image.height, faces };
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`find-mesh: ${err.message}\n${kUsage}\n`);
    process.exit(err.code || kExit.usage);
  }
  if (options.help) {
    process.stdout.write(`${kUsage}\n(see README.md beside this script)\n`);
    return;
  }
  // The libraries announce their set-up on the console; standard output carries only the JSON.
  const quiet = () => {};
  console.log = quiet;
  console.warn = quiet;
  console.info = quiet;
  try {
    const image = parseImage(readStdin());
    const result = await run(options, image);
    process.stdout.write(`${JSON.stringify(result)}\n`);
    const passed = result.faces.filter((f) => f.passed).length;
    if (passed === 0) {
      const why = result.faces.length === 0 ? 'no face found' : `no plausible face (${result.faces.length} refused)`;
      process.stderr.write(`find-mesh: ${why}\n`);
      process.exitCode = kExit.noFace;
    }
  } catch (err) {
    const code = err instanceof ExitError ? err.code : kExit.failed;
    process.stderr.write(`find-mesh: ${String(err.message || err).split('\n')[0]}\n`);
    process.exitCode = code;
  }
}

main();
