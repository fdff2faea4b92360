#!/usr/bin/env node
// Prints the 68 landmarks of the largest face in a PNG or JPEG photo, one "x y" line each,
// in pixels of the photo (origin top-left, y down). Exit codes: 0 found, 1 bad usage or image,
// 3 no face.
'use strict';

const fs = require('fs');
const path = require('path');

const kExitBadInput = 1;
const kExitNoFace = 3;
// Below this the detector's boxes are mostly background.
const kMinDetectionScore = 0.3;

function fail(message, code) {
  process.stderr.write(`find-landmarks: ${message}\n`);
  process.exit(code);
}

function decodeImage(file) {
  let bytes;
  try {
    bytes = fs.readFileSync(file);
  } catch (err) {
    fail(`cannot read ${file}: ${err.code || err.message}`, kExitBadInput);
  }
  const isPng = bytes.length >= 8 && bytes[0] === 0x89 && bytes.toString('latin1', 1, 4) === 'PNG';
  const isJpeg = bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff;
  try {
    if (isPng) {
      const png = require('pngjs').PNG.sync.read(bytes);
      return { width: png.width, height: png.height, rgba: png.data };
    }
    if (isJpeg) {
      const jpg = require('jpeg-js').decode(bytes, { useTArray: true, formatAsRGBA: true });
      return { width: jpg.width, height: jpg.height, rgba: jpg.data };
    }
  } catch (err) {
    fail(`cannot decode ${file}: ${err.message}`, kExitBadInput);
  }
  fail(`${file} is neither a PNG nor a JPEG image`, kExitBadInput);
  return null;
}

function toRgbTensor(tf, image) {
  const rgb = new Int32Array(image.width * image.height * 3);
  for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
    rgb[i] = image.rgba[j];
    rgb[i + 1] = image.rgba[j + 1];
    rgb[i + 2] = image.rgba[j + 2];
  }
  return tf.tensor3d(rgb, [image.height, image.width, 3], 'int32');
}

async function main() {
  const args = process.argv.slice(2);
  if (args.length !== 1 || args[0] === '--help' || args[0] === '-h') {
    process.stderr.write('usage: find-landmarks.js IMAGE\n');
    process.exit(args.length === 1 ? 0 : kExitBadInput);
  }
  const image = decodeImage(args[0]);

  // The library announces its backend set-up on the console; keep stdout for the points.
  const log = console.log;
  const warn = console.warn;
  console.log = () => {};
  console.warn = () => {};
  const faceapi = require('@vladmandic/face-api/dist/face-api.node-wasm.js');
  const tf = faceapi.tf;
  // The WebAssembly kernels run on the CPU more than ten times faster than the JavaScript
  // ones; the plain CPU backend is the fallback where WebAssembly cannot start.
  const wasmDir = path.join(path.dirname(require.resolve('@tensorflow/tfjs-backend-wasm/package.json')), 'dist');
  tf.setWasmPaths(`${wasmDir}${path.sep}`);
  let ok = false;
  try {
    ok = await tf.setBackend('wasm');
  } catch (err) {
    ok = false;
  }
  if (!ok) await tf.setBackend('cpu');
  await tf.ready();
  const modelDir = path.join(path.dirname(require.resolve('@vladmandic/face-api/package.json')), 'model');
  await faceapi.nets.ssdMobilenetv1.loadFromDisk(modelDir);
  await faceapi.nets.faceLandmark68Net.loadFromDisk(modelDir);

  const input = toRgbTensor(tf, image);
  const options = new faceapi.SsdMobilenetv1Options({ minConfidence: kMinDetectionScore });
  const faces = await faceapi.detectAllFaces(input, options).withFaceLandmarks();
  input.dispose();
  console.log = log;
  console.warn = warn;

  if (faces.length === 0) fail(`no face found in ${args[0]}`, kExitNoFace);
  const area = (f) => f.detection.box.width * f.detection.box.height;
  const largest = faces.reduce((best, f) => (area(f) > area(best) ? f : best));
  const lines = largest.landmarks.positions.map((p) => `${p.x.toFixed(2)} ${p.y.toFixed(2)}`);
  process.stdout.write(`${lines.join('\n')}\n`);
}

main().catch((err) => fail(err.message, kExitBadInput));
