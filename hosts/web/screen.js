// screen.js - the PC's picture on a canvas, sharp at any size, drawn at most
// once a display frame.
//
//   const screen = createSharpScreen(canvas);
//   screen.show(rgbaBytes, 720, 400);   // the adapter's newest picture
//
// show() only keeps the picture; the canvas is drawn at the browser's next
// display frame (requestAnimationFrame) with the newest picture kept by then,
// so pictures the display would never show are never drawn, and a hidden page
// (which gets no display frames) draws nothing until it is seen again.
//
// The canvas is given exactly as many pixels as it covers on the display
// (its device-pixel box, which a ResizeObserver follows through layout,
// zoom, full screen and moves between screens; without ResizeObserver, the
// window's resize events and changes of the pixel ratio), so the browser
// puts it on the display one to one. Each picture w x h is drawn to the
// canvas's W x H by one rule:
//   1. enlarged by whole numbers kx, ky with nearest neighbour, the smallest
//      that reach the canvas's size: every source pixel becomes a block of
//      equal size, so strokes keep equal widths;
//   2. that enlargement, kx * w x ky * h, taken to W x H in one linear step
//      (each output pixel samples it at its centre, edges clamped): a step of
//      less than one source pixel's block, so each edge gains at most one
//      blended pixel.
// Where kx * w = W and ky * h = H the second step changes nothing and the
// canvas shows the exact nearest-neighbour picture. Below the picture's own
// size (k = 1) the second step is a plain linear reduction.
//
// With WebGL on a GPU the rule is one fragment shader over one quad textured
// with the picture at its own size (both steps at once, nothing in between).
// Where WebGL is missing, refused or drawn in software, a 2D canvas does the
// same in two drawImage calls through an in-between canvas holding step 1's
// enlargement, each only over the part of the picture that changed.
//
// state (for the page and its tests):
//   picture      ImageData: the newest picture, in the page's own memory
//   pictures     pictures handed to show()
//   drawn        pictures and resizes drawn on the canvas
//   drawnPicture the value of `pictures` when the canvas was last drawn
//   deviceSize   [W, H], the canvas's size in device pixels, once known
//   renderer     'webgl' or '2d'
'use strict';

function createSharpScreen(canvas) {
  const state = {
    picture: null,
    pictures: 0,
    drawn: 0,
    drawnPicture: 0,
    deviceSize: null,
    renderer: null,
  };

  function resize(target, width, height) {
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
  }

  // The smallest whole factors whose enlargement reaches the size.
  function factors(picture, width, height) {
    return [Math.max(1, Math.ceil(width / picture.width)), Math.max(1, Math.ceil(height / picture.height))];
  }

  const drawer = webglDrawer(canvas) || canvas2dDrawer(canvas);
  state.renderer = drawer.kind;

  let uploaded = false;  // the newest picture is in the drawer's texture or source canvas
  // The box of source pixels [x0, y0, x1, y1) that differ from those on the
  // canvas, empty when x0 >= x1; null when the whole canvas is to be drawn.
  let changed = null;
  let frameRequested = false;
  function draw() {
    frameRequested = false;
    const picture = state.picture;
    if (picture === null || state.deviceSize === null) return;
    const [width, height] = state.deviceSize;
    if (width === 0 || height === 0) return;
    if (canvas.width !== width || canvas.height !== height) changed = null;
    resize(canvas, width, height);
    if (changed !== null && changed[0] >= changed[2]) {
      state.drawnPicture = state.pictures;  // the same pixels as those on the canvas
      return;
    }
    if (!uploaded) {
      drawer.upload(picture);
      uploaded = true;
    }
    drawer.draw(picture, width, height, factors(picture, width, height), changed);
    changed = kNothing;
    ++state.drawn;
    state.drawnPicture = state.pictures;
  }
  function requestDraw() {
    if (frameRequested) return;
    frameRequested = true;
    requestAnimationFrame(draw);
  }
  drawer.onRestored = () => {
    uploaded = false;
    changed = null;
    requestDraw();
  };

  // The pixels the canvas covers: the device-pixel box where the browser
  // reports it, else the CSS box times the ratio (rounded as layout snaps it).
  function measured(width, height) {
    state.deviceSize = [Math.round(width * devicePixelRatio), Math.round(height * devicePixelRatio)];
  }
  function observe() {
    if (typeof ResizeObserver !== 'function') {
      const follow = () => {
        const box = canvas.getBoundingClientRect();
        measured(box.width, box.height);
        requestDraw();
      };
      addEventListener('resize', follow);
      const followRatio = () => {
        follow();
        matchMedia(`(resolution: ${devicePixelRatio}dppx)`).addEventListener('change', followRatio, { once: true });
      };
      followRatio();
      document.addEventListener('fullscreenchange', follow);
      // Layout may move without a resize of the window (the page's own
      // full-window mode, a font arriving): the page calls screen.relayout().
      return follow;
    }
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      const box = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      if (box) {
        state.deviceSize = [box.inlineSize, box.blockSize];
      } else {
        measured(entry.contentRect.width, entry.contentRect.height);
      }
      requestDraw();
    });
    try {
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch {
      observer.observe(canvas);
    }
    return () => {};
  }
  const relayout = observe();

  return {
    state,
    relayout,

    // RGBA bytes that may change after the call: copied into the page's picture.
    show(rgba, width, height) {
      if (state.picture === null || state.picture.width !== width || state.picture.height !== height) {
        state.picture = new ImageData(width, height);
        changed = null;
      } else if (changed !== null) {
        changed = unite(changed, changedBox(new Uint32Array(state.picture.data.buffer),
          new Uint32Array(rgba.buffer, rgba.byteOffset, width * height), width, height));
      }
      state.picture.data.set(rgba);
      ++state.pictures;
      uploaded = false;
      requestDraw();
    },
  };
}

// The rule as a fragment shader: for each output pixel, its centre in the
// enlargement, the two enlarged pixels either side of it along each axis (each
// the source pixel it was enlarged from) and the linear mix of the four.
const kSharpVertexShader = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;
const kSharpFragmentShader = `
precision highp float;
uniform sampler2D picture;
uniform vec2 sourceSize;  // w, h
uniform vec2 scale;       // kx, ky
uniform vec2 outputSize;  // W, H
vec4 texel(float x, float y) { return texture2D(picture, (vec2(x, y) + 0.5) / sourceSize); }
void main() {
  vec2 enlarged = sourceSize * scale;
  // The centre, counted from the top-left corner, in enlarged pixels.
  vec2 centre = vec2(gl_FragCoord.x, outputSize.y - gl_FragCoord.y) * enlarged / outputSize - 0.5;
  vec2 before = floor(centre);
  vec2 weight = centre - before;
  // Whole-numbered positions: adding a half before dividing keeps floor exact.
  vec2 first = floor((clamp(before, vec2(0.0), enlarged - 1.0) + 0.5) / scale);
  vec2 second = floor((clamp(before + 1.0, vec2(0.0), enlarged - 1.0) + 0.5) / scale);
  vec4 top = mix(texel(first.x, first.y), texel(second.x, first.y), weight.x);
  vec4 bottom = mix(texel(first.x, second.y), texel(second.x, second.y), weight.x);
  gl_FragColor = vec4(mix(top, bottom, weight.y).rgb, 1.0);
}`;

// Whether WebGL is there and drawn by a GPU, tried on a canvas of its own (a
// canvas that once had a WebGL context can have no other). Drawn in software
// (SwiftShader, llvmpipe, ...) it costs far more than the 2D canvas: each
// picture is drawn by the processor and then read back for the display.
const kSoftwareRenderers = /swiftshader|llvmpipe|softpipe|software|basic render/i;
function webglOnGpu(attributes) {
  let gl = null;
  try {
    gl = document.createElement('canvas').getContext('webgl', { ...attributes, failIfMajorPerformanceCaveat: true });
  } catch {
    return false;
  }
  if (!gl) return false;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
  const lose = gl.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return !kSoftwareRenderers.test(renderer);
}

// A drawer with WebGL on a GPU, or null where there is none.
function webglDrawer(canvas) {
  const attributes = { alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
    preserveDrawingBuffer: false, powerPreference: 'low-power' };
  if (!webglOnGpu(attributes)) return null;
  let gl = null;
  try {
    gl = canvas.getContext('webgl', attributes);
  } catch {
    gl = null;
  }
  if (!gl) return null;
  let made = null;  // the program, its uniforms, the texture

  function compile(kind, source) {
    const shader = gl.createShader(kind);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  }
  function make() {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, kSharpVertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, kSharpFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    const corners = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, corners);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    return {
      sourceSize: gl.getUniformLocation(program, 'sourceSize'),
      scale: gl.getUniformLocation(program, 'scale'),
      outputSize: gl.getUniformLocation(program, 'outputSize'),
      size: [0, 0],  // the texture's
    };
  }
  made = make();
  if (made === null) return null;

  const drawer = {
    kind: 'webgl',
    onRestored: null,
    upload(picture) {
      if (made === null) return;
      if (made.size[0] !== picture.width || made.size[1] !== picture.height) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, picture.width, picture.height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
          picture.data);
        made.size = [picture.width, picture.height];
      } else {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, picture.width, picture.height, gl.RGBA, gl.UNSIGNED_BYTE,
          picture.data);
      }
    },
    draw(picture, width, height, [kx, ky]) {
      if (made === null) return;
      gl.viewport(0, 0, width, height);
      gl.uniform2f(made.sourceSize, picture.width, picture.height);
      gl.uniform2f(made.scale, kx, ky);
      gl.uniform2f(made.outputSize, width, height);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },
  };
  // A lost context (the GPU reset, the tab long in the background) comes
  // back empty: everything is made again and the picture drawn again.
  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();
    made = null;
  });
  canvas.addEventListener('webglcontextrestored', () => {
    made = make();
    if (drawer.onRestored) drawer.onRestored();
  });
  return drawer;
}

// The same rule on a 2D canvas, in two steps through an in-between canvas.
function canvas2dDrawer(canvas) {
  const source = document.createElement('canvas');  // the picture at its own size
  const sourceContext = source.getContext('2d', { alpha: false });
  const large = document.createElement('canvas');   // step 1's enlargement
  const largeContext = large.getContext('2d', { alpha: false });
  const context = canvas.getContext('2d', { alpha: false });
  const resize = (target, width, height) => {
    if (target.width !== width) target.width = width;
    if (target.height !== height) target.height = height;
  };
  return {
    kind: '2d',
    onRestored: null,
    upload(picture) {
      resize(source, picture.width, picture.height);
      sourceContext.putImageData(picture, 0, 0);
    },
    // Only what the changed box reaches is drawn again, by the same whole
    // draws clipped to it: each pixel inside comes out as a whole draw gives it,
    // and the browser puts only that part on the display again.
    draw(picture, width, height, [kx, ky], changedBox) {
      const largeWidth = kx * picture.width, largeHeight = ky * picture.height;
      const whole = largeWidth === width && largeHeight === height;
      let changed = changedBox;
      if (!whole && (large.width !== largeWidth || large.height !== largeHeight)) {
        resize(large, largeWidth, largeHeight);
        changed = null;
      }
      // The linear step reaches one enlarged pixel beyond its own: a source pixel's margin.
      const box = changed === null ? null
        : [Math.max(0, changed[0] - 1), Math.max(0, changed[1] - 1),
          Math.min(picture.width, changed[2] + 1), Math.min(picture.height, changed[3] + 1)];
      const clipped = (target, scaleX, scaleY, draw) => {
        if (box === null) {
          draw();
          return;
        }
        const x0 = Math.max(0, Math.floor(box[0] * scaleX) - 1), y0 = Math.max(0, Math.floor(box[1] * scaleY) - 1);
        const x1 = Math.min(target.width, Math.ceil(box[2] * scaleX) + 1);
        const y1 = Math.min(target.height, Math.ceil(box[3] * scaleY) + 1);
        const context2d = target.getContext('2d');
        context2d.save();
        context2d.beginPath();
        context2d.rect(x0, y0, x1 - x0, y1 - y0);
        context2d.clip();
        draw();
        context2d.restore();
      };
      if (whole) {
        context.imageSmoothingEnabled = false;
        clipped(canvas, kx, ky, () => context.drawImage(source, 0, 0, width, height));
        return;
      }
      largeContext.imageSmoothingEnabled = false;
      clipped(large, kx, ky, () => largeContext.drawImage(source, 0, 0, largeWidth, largeHeight));
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'low';  // bilinear, no mipmaps: one linear step
      clipped(canvas, width / picture.width, height / picture.height,
        () => context.drawImage(large, 0, 0, width, height));
    },
  };
}

const kNothing = [0, 0, 0, 0];

// The box of pixels in which two pictures of the same size differ.
function changedBox(before, after, width, height) {
  let x0 = width, y0 = height, x1 = 0, y1 = 0;
  for (let y = 0, i = 0; y < height; ++y) {
    const rowEnd = i + width;
    for (; i < rowEnd; ++i) {
      if (before[i] !== after[i]) break;
    }
    if (i === rowEnd) continue;
    const first = i - (rowEnd - width);
    let last = width - 1;
    while (before[rowEnd - width + last] === after[rowEnd - width + last]) --last;
    x0 = Math.min(x0, first);
    x1 = Math.max(x1, last + 1);
    if (y0 === height) y0 = y;
    y1 = y + 1;
    i = rowEnd;
  }
  return [x0, y0, x1, y1];
}

function unite(a, b) {
  if (a[0] >= a[2]) return b;
  if (b[0] >= b[2]) return a;
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}
