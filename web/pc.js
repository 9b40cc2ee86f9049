// pc.js - the page's half of the browser PC (the other half is
// platform/web/web_host.cpp): loads demos.js, starts the program named by
// <body data-program>, feeds it the page's keys and draws its screen.
//
// The page shows, for people and for the browser tests alike:
//   #screen     the canvas: the adapter's newest refresh, 720 x 400 or 320 x 200
//   #status     what is happening (loading, running, ended, no WebAssembly)
//   #exit-code  the exit code, once the program has ended
//   #output     whatever the program wrote on standard output (a run-time error report)
// and window.pcScreen: counts of pictures drawn and when they came, and the
// keys offered to the keyboard buffer as [character, scan code, kept].
'use strict';

(function () {
  const program = document.body.dataset.program;
  const canvas = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const exitCode = document.getElementById('exit-code');
  const output = document.getElementById('output');
  const again = document.getElementById('again');

  function setStatus(text, state) {
    statusLine.textContent = text;
    statusLine.dataset.state = state;
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    setStatus('This page needs WebAssembly, which this browser does not have or has turned off.', 'unsupported');
    return;
  }

  // Packed key events, as platform/web/web_host.h reads them.
  const KIND_SHIFT = 24;
  const KIND_SCAN_CODE = 1;
  const KIND_BREAK = 2;
  // Keys without a character give the keyboard BIOS's scan code alone.
  const scanCodes = new Map([
    ['F1', 59], ['F2', 60], ['F3', 61], ['F4', 62], ['F5', 63],
    ['F6', 64], ['F7', 65], ['F8', 66], ['F9', 67], ['F10', 68],
    ['F11', 133], ['F12', 134],
    ['Home', 71], ['ArrowUp', 72], ['PageUp', 73], ['ArrowLeft', 75], ['ArrowRight', 77],
    ['End', 79], ['ArrowDown', 80], ['PageDown', 81], ['Insert', 82], ['Delete', 83],
  ]);
  // Keys whose character is a control code.
  const controlCharacters = new Map([['Enter', 13], ['Escape', 27], ['Backspace', 8], ['Tab', 9]]);
  const kQueueLimit = 64;  // far beyond the BIOS's 15; the buffer drops what does not fit

  const queue = [];
  let running = false;
  let context = null;

  // The event a keydown means to the PC, or null when the browser should have it.
  function eventFor(key) {
    if (key.key === 'Cancel' || (key.ctrlKey && key.key === 'Pause')) return KIND_BREAK << KIND_SHIFT;
    const altGraph = key.getModifierState('AltGraph');
    // Ctrl, Alt and Meta combinations stay the browser's (reload, close, ...);
    // AltGr types characters on many layouts and comes with Ctrl+Alt on some.
    if ((key.ctrlKey || key.altKey || key.metaKey) && !altGraph) return null;
    if (scanCodes.has(key.key)) return KIND_SCAN_CODE << KIND_SHIFT | scanCodes.get(key.key);
    if (controlCharacters.has(key.key)) return controlCharacters.get(key.key);
    const characters = Array.from(key.key);  // code points: "ñ", "€", "a", " "
    if (characters.length === 1) return characters[0].codePointAt(0);
    return null;  // Shift, Dead, CapsLock, ...
  }

  window.addEventListener('keydown', (key) => {
    if (!running) return;
    const event = eventFor(key);
    if (event === null) return;
    key.preventDefault();
    if (queue.length < kQueueLimit) queue.push(event);
  });

  const pc = {
    pictures: 0,           // pictures drawn on the canvas
    firstPictureAt: null,  // performance.now() of the first
    lastPictureAt: null,   // and of the newest
    typed: [],             // the newest keys offered to the keyboard buffer

    nextKey() {
      return queue.length > 0 ? queue.shift() : -1;
    },

    // A refresh that differs from the last one drawn: RGBA bytes in the
    // module's memory, valid during this call only, so drawn at once.
    show(rgba, width, height) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
        context = null;
      }
      if (context === null) context = canvas.getContext('2d', { alpha: false });
      const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
      context.putImageData(new ImageData(pixels, width, height), 0, 0);
      pc.lastPictureAt = performance.now();
      if (pc.pictures === 0) pc.firstPictureAt = pc.lastPictureAt;
      ++pc.pictures;
    },

    keyTyped(character, scanCode, kept) {
      pc.typed.push([character, scanCode, kept]);
      if (pc.typed.length > 32) pc.typed.shift();
    },
  };
  window.pcScreen = pc;

  function writeOutput(line) {
    output.hidden = false;
    output.textContent += line + '\n';
  }

  function start() {
    running = true;
    queue.length = 0;
    exitCode.textContent = '';
    again.hidden = true;
    setStatus('Running: the keyboard is the PC\'s.', 'running');
    // With Asyncify the exported function returns a promise that settles
    // when the program really ends, after all its waits.
    Module.ccall('demos_run', 'number', ['string'], [program], { async: true }).then(
      (code) => {
        running = false;
        exitCode.textContent = String(code);
        setStatus(`${program} ended with exit code ${code}.`, 'ended');
        again.hidden = false;
      },
      (error) => {
        running = false;
        setStatus(`${program} stopped: ${error}`, 'failed');
      });
  }

  again.addEventListener('click', () => {
    again.blur();
    start();
  });

  window.Module = {
    pc,
    print: writeOutput,
    printErr: (line) => {
      console.warn(line);
      writeOutput(line);
    },
    onRuntimeInitialized: start,
    onAbort: (what) => {
      running = false;
      setStatus(`${program} stopped: ${what}`, 'failed');
    },
  };

  setStatus('Loading…', 'loading');
  const script = document.createElement('script');
  script.src = 'demos.js';
  script.onerror = () => setStatus('demos.js could not be loaded.', 'failed');
  document.body.append(script);
})();
