// screen.js - the PC's picture on a canvas, sharp at any size.
//
//   const screen = createSharpScreen(canvas);
//   screen.show(rgbaBytes, 720, 400);   // the adapter's newest picture
//
// The canvas is given exactly as many pixels as it covers on the display
// (its device-pixel box, which a ResizeObserver follows through layout,
// zoom, full screen and moves between screens), so the browser puts it on
// the display one to one. Each picture is drawn in two steps:
//   1. the picture, w x h, enlarged by whole numbers kx, ky with nearest
//      neighbour, the smallest that reach the canvas's size: every source
//      pixel becomes a block of equal size, so strokes keep equal widths;
//   2. that enlargement drawn once with linear filtering to the canvas's
//      size, kx * w x ky * h to W x H, a step of less than one source pixel's
//      block: each edge gains at most one blended pixel.
// Where kx * w = W and ky * h = H the second step is left out and the
// canvas shows the exact nearest-neighbour picture. Below the picture's own
// size (k = 1) the second step is a plain linear reduction.
'use strict';

function createSharpScreen(canvas) {
  const source = document.createElement('canvas');  // the picture at its own size
  const sourceContext = source.getContext('2d', { alpha: false });
  const large = document.createElement('canvas');   // step 1's enlargement
  const largeContext = large.getContext('2d', { alpha: false });
  const context = canvas.getContext('2d', { alpha: false });

  const state = {
    picture: null,     // ImageData: the newest picture, in the page's own memory
    drawn: 0,          // pictures and resizes drawn on the canvas
    deviceSize: null,  // [W, H], the canvas's size in device pixels, once known
  };

  function resize(target, width, height) {
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
  }

  function draw() {
    const picture = state.picture;
    if (picture === null || state.deviceSize === null) return;
    const [width, height] = state.deviceSize;
    if (width === 0 || height === 0) return;
    resize(canvas, width, height);
    const kx = Math.max(1, Math.ceil(width / picture.width));
    const ky = Math.max(1, Math.ceil(height / picture.height));
    if (kx * picture.width === width && ky * picture.height === height) {
      context.imageSmoothingEnabled = false;
      context.drawImage(source, 0, 0, width, height);
    } else {
      resize(large, kx * picture.width, ky * picture.height);
      largeContext.imageSmoothingEnabled = false;
      largeContext.drawImage(source, 0, 0, large.width, large.height);
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'low';  // bilinear, no mipmaps: one linear step
      context.drawImage(large, 0, 0, width, height);
    }
    ++state.drawn;
  }

  // The pixels the canvas covers: the device-pixel box where the browser
  // reports it, else the CSS box times the ratio (rounded as layout snaps it).
  function observe() {
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      state.deviceSize = box ? [box.inlineSize, box.blockSize]
        : [Math.round(entry.contentRect.width * devicePixelRatio), Math.round(entry.contentRect.height * devicePixelRatio)];
      draw();
    });
    try {
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch {
      observer.observe(canvas);
    }
  }
  observe();

  return {
    state,

    // RGBA bytes that may change after the call: copied into the page's picture.
    show(rgba, width, height) {
      if (state.picture === null || state.picture.width !== width || state.picture.height !== height) {
        state.picture = new ImageData(width, height);
        resize(source, width, height);
      }
      state.picture.data.set(rgba);
      sourceContext.putImageData(state.picture, 0, 0);
      draw();
    },
  };
}
