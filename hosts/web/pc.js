// pc.js - the page's half of the browser PC (the other half is
// hosts/web/web_host.cpp): loads demos.js, starts the program named by
// <body data-program>, feeds it the page's keys and shows its screen
// (screen.js). Each control of the page is set up by one function below.
//
// The page shows, for people and for the browser tests alike:
//   .player      the screen and the on-screen keys; the element shown in full screen
//   #screen      the canvas: the adapter's newest picture, sharp at the canvas's size
//   #status      what is happening; data-state is loading, waiting (the instruction
//                screen, before the first key), replaying (a recorded run, until its
//                last key), running, ended, failed or unsupported, and data-exit-code
//                the exit code once the program has ended
//   #record      "Record the keys": when the program ends, the status line offers the
//                run's key script (replay/key_script.h) as a file to save
//                (#save-keys) and as an address that replays it (#replay-link)
//   #focus-hint  shown while the program runs and the canvas does not have the focus
//   #output      whatever the program wrote on standard output (a run-time error report)
// and window.pcScreen: the screen's state (the newest picture as ImageData,
// pictures drawn, the canvas's size in device pixels), the keys offered to
// the keyboard buffer as [character, scan code, kept], and the run's key
// script so far (recording).
//
// The page's address may carry a key script to replay: PROGRAM.html#replay=
// followed by the script's text, URI-encoded (encodeURIComponent). The run
// then replays it, the page's keys ignored until its last key but for Esc.
'use strict';

(function () {
  const program = document.body.dataset.program;
  const player = document.querySelector('.player');
  const screenBox = document.querySelector('.screen');
  const canvas = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const statusText = document.getElementById('status-text');
  const again = document.getElementById('again');
  const focusHint = document.getElementById('focus-hint');
  const output = document.getElementById('output');

  let state = 'loading';
  // The states in which the program takes the page's keys.
  const takesKeys = () => state === 'waiting' || state === 'replaying' || state === 'running';
  function setState(newState, text) {
    state = newState;
    statusLine.dataset.state = newState;
    player.dataset.state = newState;
    statusText.textContent = text;
    focusHint.hidden = !takesKeys() || document.activeElement === canvas;
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    // In place of the screen, a message, and nothing that needs the program.
    const message = document.createElement('p');
    message.className = 'message';
    message.textContent = 'This page needs WebAssembly to run the program, and this browser does not have it '
      + 'or has it turned off. A current version of any common browser has it.';
    screenBox.replaceChildren(message);
    screenBox.classList.add('unsupported');
    for (const control of document.querySelectorAll('.touch-keys, #full-screen')) control.hidden = true;
    setState('unsupported', '');
    return;
  }

  // --- the keys ---------------------------------------------------------

  // What each named key types, as the module tells at the start of a run.
  const namedKeys = new Map();
  const kQueueLimit = 64;  // far beyond the BIOS's 15; the buffer drops what does not fit
  const queue = [];

  // The packed event a key name stands for, or null when it types nothing.
  function eventForName(name) {
    if (namedKeys.has(name)) return namedKeys.get(name);
    const characters = Array.from(name);  // code points: "ñ", "€", "a", " "
    return characters.length === 1 ? characters[0].codePointAt(0) : null;
  }

  // The event a keydown means to the PC, or null when the browser should have it.
  function eventForKeydown(key) {
    if (key.ctrlKey && namedKeys.has(`Ctrl+${key.key}`)) return namedKeys.get(`Ctrl+${key.key}`);
    if (key.shiftKey && namedKeys.has(`Shift+${key.key}`)) return namedKeys.get(`Shift+${key.key}`);
    // Ctrl, Alt and Meta combinations stay the browser's (reload, close, ...);
    // AltGr types characters on many layouts and comes with Ctrl+Alt on some.
    if ((key.ctrlKey || key.altKey || key.metaKey) && !key.getModifierState('AltGraph')) return null;
    return eventForName(key.key);  // Tab, Shift, Dead, CapsLock, ... give null
  }

  function offer(event) {
    if (takesKeys() && queue.length < kQueueLimit) queue.push(event);
  }

  function setUpKeyboard() {
    canvas.addEventListener('keydown', (key) => {
      if (!takesKeys()) return;
      const event = eventForKeydown(key);
      if (event === null) return;
      key.preventDefault();
      offer(event);
    });
  }

  // --- the controls -------------------------------------------------------

  // The canvas takes the focus on load, so keys go to the program at once;
  // Tab and Shift+Tab still move on, and the hint says how to come back.
  function setUpFocus() {
    canvas.addEventListener('focus', () => { focusHint.hidden = true; });
    canvas.addEventListener('blur', () => { focusHint.hidden = !takesKeys(); });
    canvas.focus();
  }

  // Full screen shows the player alone, the screen at 4:3 on black; the
  // button and a double-click on the screen enter it, Esc, a double-click or
  // the on-screen key leave it, and the page comes back as it was.
  function setUpFullScreen() {
    const button = document.getElementById('full-screen');
    if (!document.fullscreenEnabled) {
      button.hidden = true;
      return;
    }
    const toggle = () => {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        player.requestFullscreen().then(() => canvas.focus(), () => {});
      }
    };
    button.addEventListener('click', toggle);
    canvas.addEventListener('dblclick', toggle);
    for (const leave of player.querySelectorAll('.leave-full-screen')) leave.addEventListener('click', toggle);
  }

  // Where the pointer is coarse, on-screen keys type what the program reads,
  // into the same keyboard buffer; held down, a key repeats as a PC's does,
  // after half a second, ten times a second. A tap on the instruction screen
  // is "any key".
  const kRepeatDelayMs = 500;
  const kRepeatIntervalMs = 100;
  function setUpTouchKey(button) {
    let timer = null;
    const stop = () => {
      clearTimeout(timer);
      timer = null;
    };
    const repeat = (delay) => {
      timer = setTimeout(() => {
        offer(eventForName(button.dataset.key));
        repeat(kRepeatIntervalMs);
      }, delay);
    };
    button.addEventListener('pointerdown', (pointer) => {
      // No focus change, no emulated mouse: the canvas keeps the keyboard.
      pointer.preventDefault();
      button.setPointerCapture(pointer.pointerId);
      stop();
      offer(eventForName(button.dataset.key));
      repeat(kRepeatDelayMs);
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(end, stop);
    button.addEventListener('contextmenu', (menu) => menu.preventDefault());
  }

  function setUpTouchKeys() {
    const keys = player.querySelector('.touch-keys');
    const button = (label, key, className) => {
      const made = document.createElement('button');
      made.type = 'button';
      made.textContent = label;
      if (key !== null) made.dataset.key = key;
      if (className) made.className = className;
      keys.append(made);
      return made;
    };
    button('Any key', 'Enter', 'any-key');
    for (const row of document.querySelectorAll('table.keys tr[data-key]')) {
      button(row.querySelector('kbd').textContent, row.dataset.key);
    }
    button('Leave full screen', null, 'leave-full-screen');
    for (const key of keys.querySelectorAll('[data-key]')) setUpTouchKey(key);
    canvas.addEventListener('pointerdown', (pointer) => {
      if (pointer.pointerType === 'touch' && state === 'waiting') offer(eventForName('Enter'));
    });
  }

  function setUpRunAgain() {
    again.addEventListener('click', () => {
      canvas.focus();
      start();
    });
  }

  // Every run's keys are recorded as they come; with the box ticked when the
  // program ends, the status line offers them as a file and as an address
  // that replays them. The file's address is let go at the next run.
  const recordBox = document.getElementById('record');
  const saveKeys = document.getElementById('save-keys');
  const replayLink = document.getElementById('replay-link');
  function setUpRecord() {
    recordBox.addEventListener('change', () => canvas.focus());
  }

  function offerRecording() {
    if (!recordBox.checked || pc.recording === '') return;
    saveKeys.href = URL.createObjectURL(new Blob([pc.recording], { type: 'text/plain' }));
    saveKeys.download = `${program}.keys`;
    replayLink.href = `#replay=${encodeURIComponent(pc.recording)}`;
    saveKeys.hidden = false;
    replayLink.hidden = false;
  }

  function withdrawRecording() {
    if (saveKeys.href) URL.revokeObjectURL(saveKeys.href);
    saveKeys.removeAttribute('href');
    saveKeys.hidden = true;
    replayLink.hidden = true;
  }

  // The key script the address asks to replay, or '' for none.
  const kReplayPrefix = '#replay=';
  function scriptToReplay() {
    if (!location.hash.startsWith(kReplayPrefix)) return '';
    try {
      return decodeURIComponent(location.hash.slice(kReplayPrefix.length));
    } catch {
      return '\u0000';  // not URI-encoded: a script the program will refuse, and say why
    }
  }

  // A replay address opened on the page once its program has ended runs it.
  function setUpReplayAddress() {
    addEventListener('hashchange', () => {
      if (state === 'ended' || state === 'failed') start();
    });
  }

  // --- the run ------------------------------------------------------------

  const screen = createSharpScreen(canvas);

  const pc = {
    screen: screen.state,
    typed: [],  // the newest keys offered to the keyboard buffer

    defineKey(name, event) {
      namedKeys.set(name, event);
    },

    nextKey() {
      return queue.length > 0 ? queue.shift() : -1;
    },

    // A refresh that differs from the last one shown: RGBA bytes in the
    // module's memory, valid during this call only.
    show(rgba, width, height) {
      screen.show(rgba, width, height);
    },

    keyTyped(character, scanCode, kept) {
      pc.typed.push([character, scanCode, kept]);
      if (pc.typed.length > 32) pc.typed.shift();
      if (state === 'waiting') setState('running', kRunning);
    },

    recording: '',
    record(text) {
      pc.recording += text;
    },

    replayRefused(message) {
      refused = true;
      setState('failed', `The key script in this page's address cannot be replayed: ${message}`);
    },

    replayOver() {
      if (state === 'replaying') setState('running', `The replay is over: your keys count again. ${kRunning}`);
    },
  };
  window.pcScreen = pc;

  function writeOutput(line) {
    output.hidden = false;
    output.textContent += line + '\n';
  }

  const kRunning = 'Running. Esc ends the program.';
  let refused = false;

  function start() {
    queue.length = 0;
    again.hidden = true;
    refused = false;
    pc.recording = '';
    withdrawRecording();
    delete statusLine.dataset.exitCode;
    const script = scriptToReplay();
    if (script === '') {
      setState('waiting', 'Press any key to start.');
    } else {
      setState('replaying', 'Replaying a recorded run; your keys are ignored until it is over, but Esc ends it.');
    }
    // With Asyncify the exported function returns a promise that settles
    // when the program really ends, after all its waits.
    Module.ccall('demos_run', 'number', ['string', 'string'], [program, script], { async: true }).then(
      (code) => {
        if (refused) return;
        statusLine.dataset.exitCode = String(code);
        setState('ended', `${program} ended with exit code ${code}.`);
        again.hidden = false;
        offerRecording();
      },
      (error) => setState('failed', `${program} stopped: ${error}`));
  }

  window.Module = {
    pc,
    print: writeOutput,
    printErr: (line) => {
      console.warn(line);
      writeOutput(line);
    },
    onRuntimeInitialized: start,
    onAbort: (what) => setState('failed', `${program} stopped: ${what}`),
  };

  setUpKeyboard();
  setUpFocus();
  setUpTouchKeys();
  setUpFullScreen();
  setUpRunAgain();
  setUpRecord();
  setUpReplayAddress();
  setState('loading', 'Loading…');
  const script = document.createElement('script');
  script.src = 'demos.js';
  script.onerror = () => setState('failed', 'The program could not be loaded (demos.js is missing).');
  document.body.append(script);
})();
