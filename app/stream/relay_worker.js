// Sends the stream's output frames to the local relay as JPEG images, off the
// stream page's main thread.
//
// The page starts it with the relay's push address and then hands it the
// output's frames: a stream of VideoFrames (from a MediaStreamTrackProcessor).
// A frame taken is drawn at its own size onto an OffscreenCanvas, encoded and
// sent as one binary WebSocket message. At most MAX_IN_FLIGHT frames are being
// encoded or wait for the relay's receipt; a frame that comes meanwhile is
// dropped, so the newest frame always wins and no old frame waits in a queue.
// The relay answers each frame, and any change of its audience, with
// {"taken": N, "viewers": V}: frames go at full rate only while someone
// watches, otherwise one a second, so that /frame stays fresh.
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

let url = '';
let socket = null;
let canvas = null;
let context = null;
let hasPicture = false; // the canvas holds a frame
let cleanFrame = null; // that frame, kept while a captioned copy is shown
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

// One frame from the feed, at its own size; always released here. It goes
// through an ImageBitmap: drawing a VideoFrame straight onto the canvas
// blocked this thread for longer than the whole conversion takes this way
// (measured in Qt 6.4's engine).
async function offer(frame) {
  const now = performance.now();
  if (!wantsFrame(now)) {
    frame.close();
    return;
  }
  busy += 1;
  lastSentAt = now;
  let bitmap;
  try {
    bitmap = await createImageBitmap(frame);
  } catch (e) {
    busy -= 1;
    return;
  } finally {
    frame.close();
  }
  ensureCanvas(bitmap.width, bitmap.height);
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  hasPicture = true;
  encodeAndSend();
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

// The last clean frame, dimmed, with the state's caption.
async function sendCaptioned(caption) {
  if (!hasPicture) return;
  busy += 1;
  try {
    if (!cleanFrame) cleanFrame = await createImageBitmap(canvas);
  } catch (e) {
    busy -= 1;
    return;
  }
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
