// Sends the stream's output frames to the local relay, off the stream page's
// main thread.
//
// The page starts it with the relay's push address and then hands it the
// output's frames: a stream of VideoFrames (from a MediaStreamTrackProcessor).
// A frame in a planar YUV format (I420, NV12) within the relay's size limit
// goes as it is: its planes are copied behind a small header and sent as one
// binary WebSocket message, and the relay encodes it to JPEG. Any other frame
// is drawn at its own size onto an OffscreenCanvas and sent as a JPEG image.
// At most MAX_IN_FLIGHT frames are being prepared or wait for the relay's
// receipt; a frame that comes meanwhile is dropped, so the newest frame always
// wins and no old frame waits in a queue. The relay answers each frame, and
// any change of its audience, with {"taken": N, "viewers": V}: frames go at
// full rate only while someone watches, otherwise one a second, so that
// /frame stays fresh.
//
// While the stream is reconnecting or stalled, viewers keep the last frame,
// dimmed, with a caption that says why; when it ends, the same with "Stream
// ended".
'use strict';

const QUALITY = 0.8;
const MAX_IN_FLIGHT = 2;
const IDLE_INTERVAL_MS = 1000;
const RECONNECT_MS = 1000;
const CAPTIONS = { reconnecting: 'Reconnecting…', stalled: 'Output stalled', ended: 'Stream ended' };
// A raw frame: "VRAW", the format's four letters, width and height (16 bits,
// little-endian), flags (1: full-range samples), three zero bytes; then the
// planes, rows packed, chroma at half size both ways (rounded up).
const RAW_HEADER_SIZE = 16;
const RAW_FORMATS = ['I420', 'NV12'];
const RAW_MAX_WIDTH = 1920;
const RAW_MAX_HEIGHT = 1080;
const RAW_FULL_RANGE = 1;

let url = '';
let socket = null;
let canvas = null;
let context = null;
let hasPicture = false; // a frame has been sent
let lastRaw = null; // the last frame, when it went raw: { message, init }
let cleanFrame = null; // the last frame as a picture, kept while a captioned copy is shown
let busy = 0; // frames being drawn or encoded
let sent = 0; // frames handed to this socket
let taken = 0; // of those, frames the relay has taken
let viewers = 0;
let lastSentAt = -Infinity;
let health = 'live';
let stopping = false;

function isOpen() {
  return socket !== null && socket.readyState === WebSocket.OPEN;
}

function wantsFrame(now) {
  if (stopping || !isOpen() || health !== 'live' || busy + sent - taken >= MAX_IN_FLIGHT) return false;
  return viewers > 0 || now - lastSentAt >= IDLE_INTERVAL_MS;
}

function ensureCanvas(width, height) {
  if (!canvas) {
    canvas = new OffscreenCanvas(width, height);
    context = canvas.getContext('2d', { alpha: false });
  } else if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
}

// Encodes what the canvas shows now and sends it; the caller counted it in
// `busy`. Once stopped only a captioned frame still goes out: a stop ends the
// frames at once, not the word on the stream's state.
async function encodeAndSend(captioned = false) {
  try {
    const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: QUALITY });
    if (isOpen() && (captioned || !stopping)) {
      socket.send(blob);
      sent += 1;
    }
  } catch (e) {
    // A lost frame is not worth a message: the next one follows.
  } finally {
    busy -= 1;
    if (stopping) finishWhenIdle();
  }
}

// Where a raw frame's planes lie in its message, or null when the frame
// cannot go raw.
// The visible picture is taken at even offsets and sizes (a column or row at
// most left out): this engine refuses a copy of I420 planes otherwise.
function rawLayout(frame) {
  const visible = frame.visibleRect;
  if (!RAW_FORMATS.includes(frame.format) || !visible || typeof frame.copyTo !== 'function') return null;
  const rect = { x: visible.x & ~1, y: visible.y & ~1, width: visible.width & ~1, height: visible.height & ~1 };
  const { width, height } = rect;
  if (width < 2 || height < 2 || width > RAW_MAX_WIDTH || height > RAW_MAX_HEIGHT) return null;
  const chromaWidth = Math.ceil(width / 2);
  const chromaSize = chromaWidth * Math.ceil(height / 2);
  const lumaEnd = RAW_HEADER_SIZE + width * height;
  const layout = frame.format === 'I420'
    ? [{ offset: RAW_HEADER_SIZE, stride: width }, { offset: lumaEnd, stride: chromaWidth },
      { offset: lumaEnd + chromaSize, stride: chromaWidth }]
    : [{ offset: RAW_HEADER_SIZE, stride: width }, { offset: lumaEnd, stride: 2 * chromaWidth }];
  return { rect, width, height, layout, size: lumaEnd + 2 * chromaSize };
}

function rawHeader(message, format, width, height, fullRange) {
  const header = new DataView(message.buffer, 0, RAW_HEADER_SIZE);
  [...'VRAW', ...format].forEach((c, i) => header.setUint8(i, c.charCodeAt(0)));
  header.setUint16(8, width, true);
  header.setUint16(10, height, true);
  header.setUint8(12, fullRange ? RAW_FULL_RANGE : 0);
}

// Sends the frame's planes as they are; false when it cannot go raw (the
// caller then draws it). Releases the frame when it went.
async function sendRaw(frame) {
  const raw = rawLayout(frame);
  if (!raw) return false;
  const message = new Uint8Array(raw.size);
  try {
    await frame.copyTo(message, { rect: raw.rect, layout: raw.layout });
  } catch (e) {
    return false;
  }
  const fullRange = !!(frame.colorSpace && frame.colorSpace.fullRange);
  rawHeader(message, frame.format, raw.width, raw.height, fullRange);
  lastRaw = {
    message,
    init: { format: frame.format, codedWidth: raw.width, codedHeight: raw.height, timestamp: 0, layout: raw.layout },
  };
  hasPicture = true;
  frame.close();
  if (isOpen() && !stopping) {
    socket.send(message);
    sent += 1;
  }
  return true;
}

// Draws the frame at its own size and sends it as a JPEG image. It goes
// through an ImageBitmap: drawing a VideoFrame straight onto the canvas
// blocked this thread for longer than the whole conversion takes this way
// (measured in Qt 6.4's engine).
async function drawAndSend(frame) {
  let bitmap;
  try {
    bitmap = await createImageBitmap(frame);
  } catch (e) {
    return false;
  } finally {
    frame.close();
  }
  ensureCanvas(bitmap.width, bitmap.height);
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  lastRaw = null;
  hasPicture = true;
  busy += 1; // encodeAndSend counts it down
  encodeAndSend();
  return true;
}

// One frame from the feed; always released.
async function offer(frame) {
  const now = performance.now();
  if (!wantsFrame(now)) {
    frame.close();
    return;
  }
  busy += 1;
  lastSentAt = now;
  try {
    if (!(await sendRaw(frame))) await drawAndSend(frame);
  } finally {
    busy -= 1;
    if (stopping) finishWhenIdle();
  }
}

async function readFrames(readable) {
  const reader = readable.getReader();
  try {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) break;
      offer(value);
    }
  } catch (e) {
    // The track was stopped.
  }
  reader.releaseLock();
  if (!stopping) self.postMessage({ type: 'feedEnded' });
}

// The last frame sent, as a picture: from its planes when it went raw,
// otherwise from the canvas it was drawn on.
async function lastPicture() {
  if (!lastRaw) return createImageBitmap(canvas);
  const frame = new VideoFrame(lastRaw.message, lastRaw.init);
  try {
    return await createImageBitmap(frame);
  } finally {
    frame.close();
  }
}

// The last clean frame, dimmed, with the state's caption.
async function sendCaptioned(caption) {
  if (!hasPicture) return;
  busy += 1;
  try {
    if (!cleanFrame) cleanFrame = await lastPicture();
  } catch (e) {
    busy -= 1;
    return;
  }
  ensureCanvas(cleanFrame.width, cleanFrame.height);
  const { width, height } = canvas;
  context.drawImage(cleanFrame, 0, 0, width, height);
  context.fillStyle = 'rgba(0, 0, 0, 0.6)';
  context.fillRect(0, 0, width, height);
  context.font = `600 ${Math.max(16, Math.round(height / 14))}px sans-serif`;
  context.textAlign = 'center';
  context.textBaseline = 'middle';
  context.fillStyle = '#EAECED';
  context.fillText(caption, width / 2, height / 2);
  encodeAndSend(true);
}

function setHealth(state) {
  if (state === health || !(state === 'live' || state in CAPTIONS)) return;
  health = state;
  if (state === 'live') {
    if (cleanFrame) cleanFrame.close();
    cleanFrame = null;
  } else if (isOpen()) {
    sendCaptioned(CAPTIONS[state]);
  }
}

function onRelayMessage(event) {
  if (typeof event.data !== 'string') return;
  let message;
  try {
    message = JSON.parse(event.data);
  } catch (e) {
    return;
  }
  if (Number.isInteger(message.taken)) taken = Math.min(message.taken, sent);
  if (Number.isInteger(message.viewers)) viewers = message.viewers;
}

function connect() {
  socket = new WebSocket(url);
  socket.onmessage = onRelayMessage;
  socket.onclose = () => {
    socket = null;
    sent = 0;
    taken = 0;
    if (stopping) self.close();
    else setTimeout(connect, RECONNECT_MS);
  };
}

// Once the last frame has gone out, the socket closes and the worker ends.
function finishWhenIdle() {
  if (busy > 0) return;
  if (!socket) {
    self.close();
    return;
  }
  socket.close(1000);
  // A relay that does not answer the close is not waited for.
  setTimeout(() => self.close(), 2000);
}

self.onmessage = (event) => {
  const message = event.data || {};
  switch (message.type) {
  case 'start':
    url = message.url;
    if (typeof message.health === 'string') setHealth(message.health);
    connect();
    break;
  case 'frames':
    readFrames(message.frames);
    break;
  case 'health':
    setHealth(message.state);
    break;
  case 'stop':
    stopping = true;
    finishWhenIdle();
    break;
  }
};
