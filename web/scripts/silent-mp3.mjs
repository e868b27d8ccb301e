// Writes the touch-device player's silent loop: a few frames of an MPEG-2
// Layer III stream (mono, 24 kHz, 8 kbit/s) whose side information and main
// data are all zero, so every decoder produces silence. Run once; the output
// is kept in player/touch/silent.ts as a data URL.
//
//   node scripts/silent-mp3.mjs
const FRAMES = 10;
// Sync, MPEG-2, Layer III, no CRC | 8 kbit/s, 24 kHz, no padding | mono.
const HEADER = [0xff, 0xf3, 0x14, 0xc0];
// 72 × bitrate / sample rate.
const FRAME_BYTES = (72 * 8000) / 24000;

const frame = Buffer.alloc(FRAME_BYTES);
Buffer.from(HEADER).copy(frame);
const mp3 = Buffer.concat(Array.from({ length: FRAMES }, () => frame));
console.log(`data:audio/mpeg;base64,${mp3.toString('base64')}`);
