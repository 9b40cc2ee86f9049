// pc.js - the page's half of the browser PC (the other half is
// hosts/web/web_host.cpp): loads demos.wasm and demos.js, starts the program
// named by <body data-program>, feeds it the page's keys and shows its screen
// (screen.js). Each control of the page is set up by one function below.
//
// The page shows, for people and for the browser tests alike:
//   .player        the screen, its keys and the status line; the element shown in full
//                  screen (or, where the browser has no full screen, in the page's own
//                  full-window mode: class full-window)
//   #screen        the canvas: the adapter's newest picture, sharp at the canvas's size
//   .keys          the program's keys as buttons (from the table of keys), labelled with
//                  what each does; they stay where they are from the first screen to the last
//   #status        what is happening and what can be done next; data-state is loading,
//                  waiting (the instruction screen, before the first key), replaying (a
//                  recorded run, until its last key), running, ended, refused (the address's
//                  key script cannot be replayed; nothing ran), failed (the program could not
//                  be loaded or stopped) or unsupported, and data-exit-code the exit code
//                  once the program has ended
//   .actions       the next steps: #again (a run of your own), #replay-again, #retry (load
//                  the page again), and with #record ticked the run's key script
//                  (replay/key_script.h) as a file (#save-keys) and as an address that
//                  replays it (#replay-link), told to the page's other scripts as the
//                  event pc-recording (detail.recording: the script, '' when withdrawn),
//                  and a video of the run (video.js)
//   #focus-hint    over the screen while the program takes keys and the canvas does not
//                  have the focus
//   #console-text  the text screen's words (in Spanish) for screen readers, as they change
//   #output        whatever the program wrote on standard output (a run-time error report)
//   #explain       "Explain this frame", while the program runs on its own keys in graphics
//                  mode: the PC's Pause holds it, the frame on the screen is explained in
//                  #explanation beside the screen (step_through.js; data-state explaining
//                  meanwhile), and closing that lets the program go on
// and window.pcScreen: the screen's state (screen.js), the keys offered to the
// keyboard buffer as [character, scan code, kept], and the run's key script
// so far (recording).
//
// In every end state the next step is offered by a button, by Enter and by
// a click or tap on the screen: ended, a run of your own (after a replay R
// replays it again); refused, a run without the replay; failed, a retry.
//
// The page's address may carry a key script to replay: PROGRAM.html#replay=
// followed by the script's text, URI-encoded (encodeURIComponent), which the
// program decodes (replay/replay_link.h). The run then replays it, the page's keys ignored until its last key but for Esc.
'use strict';

(function () {
  const program = document.body.dataset.program;
  const player = document.querySelector('.player');
  const screenBox = document.querySelector('.screen');
  const canvas = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const statusText = document.getElementById('status-text');
  const again = document.getElementById('again');
  const replayAgain = document.getElementById('replay-again');
  const retry = document.getElementById('retry');
  const focusHint = document.getElementById('focus-hint');
  const consoleText = document.getElementById('console-text');
  const output = document.getElementById('output');
  const coarse = matchMedia('(pointer: coarse)');
  const explainButton = document.getElementById('explain');
  let frameShown = -1;  // the frame on the screen (frames.h), -1 for a text screen

  let state = 'loading';
  // The states in which the program takes the page's keys, and those that end.
  const takesKeys = () => state === 'waiting' || state === 'replaying' || state === 'running';
  const ended = () => state === 'ended' || state === 'refused' || state === 'failed';
  function setState(newState, text, offers = []) {
    state = newState;
    statusLine.dataset.state = newState;
    player.dataset.state = newState;
    statusText.textContent = text;
    for (const button of [again, replayAgain, retry]) button.hidden = !offers.includes(button);
    focusHint.hidden = !takesKeys() || document.activeElement === canvas;
    updateExplain();
  }

  if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
    // In place of the screen, a message, and nothing that needs the program.
    const message = document.createElement('p');
    message.className = 'message';
    message.textContent = 'This page needs WebAssembly to run the program, and this browser does not have it '
      + 'or has it turned off. A current version of any common browser has it.';
    screenBox.replaceChildren(message);
    screenBox.classList.add('unsupported');
    for (const control of document.querySelectorAll('.keys, #full-screen, .record, #explain')) control.hidden = true;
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
    return eventForName(key.key);  // Tab, Shift, Dead, CapsLock, F5, F11, F12, ... give null
  }

  function offer(event) {
    if (takesKeys() && event !== null && queue.length < kQueueLimit) queue.push(event);
  }

  // A key of the page's (the keyboard's or an on-screen one) once the program
  // has ended: Enter takes the next step, R after a replay replays it again.
  // True when it did something.
  function nextStepKey(name) {
    if (!ended()) return false;
    const step = name === 'Enter' ? [again, retry].find((button) => !button.hidden)
      : name.toLowerCase() === 'r' ? [replayAgain].find((button) => !button.hidden) : undefined;
    if (!step) return false;
    step.click();
    return true;
  }

  function setUpKeyboard() {
    canvas.addEventListener('keydown', (key) => {
      if (ended()) {
        if (!key.ctrlKey && !key.altKey && !key.metaKey && nextStepKey(key.key)) key.preventDefault();
        return;
      }
      if (!takesKeys()) return;
      const event = eventForKeydown(key);
      if (event === null) return;
      key.preventDefault();
      offer(event);
    });
  }

  // The on-screen keys type what the program reads, into the same keyboard
  // buffer; held down, a key repeats as a PC's does, after half a second, ten
  // times a second. They are the table's keys, built once and never moved;
  // Esc stands apart from the others. A tap on the instruction screen is
  // "any key".
  const kRepeatDelayMs = 500;
  const kRepeatIntervalMs = 100;
  function setUpScreenKey(button) {
    let timer = null;
    const stop = () => {
      clearTimeout(timer);
      timer = null;
      button.classList.remove('down');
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
      if (pointer.button !== 0) return;
      stop();
      if (nextStepKey(button.dataset.key)) return;
      button.setPointerCapture(pointer.pointerId);
      button.classList.add('down');
      offer(eventForName(button.dataset.key));
      repeat(kRepeatDelayMs);
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) button.addEventListener(end, stop);
    button.addEventListener('contextmenu', (menu) => menu.preventDefault());
    // A keyboard user reaching a key with Tab types it with Enter or Space.
    button.addEventListener('click', (click) => {
      if (click.detail === 0 && !nextStepKey(button.dataset.key)) offer(eventForName(button.dataset.key));
    });
  }

  function setUpScreenKeys() {
    const keys = player.querySelector('.keys');
    const main = document.createElement('div');
    main.className = 'keys-main';
    const apart = document.createElement('div');
    apart.className = 'keys-apart';
    for (const row of document.querySelectorAll('table.keys-table tr[data-key]')) {
      const made = document.createElement('button');
      made.type = 'button';
      made.tabIndex = -1;  // Tab goes from the screen to the page's controls
      made.dataset.key = row.dataset.key;
      const name = document.createElement('b');
      name.textContent = row.querySelector('kbd').textContent;
      const action = document.createElement('small');
      action.textContent = row.dataset.action;
      made.append(name, action);
      made.setAttribute('aria-label', `${name.textContent}: ${row.dataset.action}`);
      if (row.dataset.key === 'Escape') {
        made.className = 'esc';
        apart.append(made);
      } else {
        main.append(made);
      }
      setUpScreenKey(made);
    }
    keys.replaceChildren(main, apart);
    canvas.addEventListener('pointerdown', (pointer) => {
      if (state === 'waiting' && pointer.pointerType === 'touch') offer(eventForName('Enter'));
    });
    canvas.addEventListener('click', () => nextStepKey('Enter'));
  }

  // --- the controls -------------------------------------------------------

  // The canvas takes the focus on load, so keys go to the program at once
  // (without scrolling the page to it); Tab and Shift+Tab still move on, and
  // the hint over the screen says how to come back.
  function setUpFocus() {
    canvas.addEventListener('focus', () => { focusHint.hidden = true; });
    canvas.addEventListener('blur', () => { focusHint.hidden = !takesKeys(); });
    canvas.focus({ preventScroll: true });
  }

  // Full screen shows the player alone on black; the button and a double-click
  // on the screen enter it, Esc, a double-click or the button leave it, and
  // the page comes back as it was. Where the browser has no full-screen API
  // (iPhones), the page's own full-window mode does the same inside the window.
  function setUpFullScreen() {
    const button = document.getElementById('full-screen');
    const native = document.fullscreenEnabled === true && typeof player.requestFullscreen === 'function';
    const label = native ? 'Full screen' : 'Full window';
    const labelNow = () => {
      const full = native ? document.fullscreenElement !== null : player.classList.contains('full-window');
      button.textContent = full ? `Leave ${label.toLowerCase()}` : label;
    };
    const toggle = () => {
      if (!native) {
        player.classList.toggle('full-window');
        labelNow();
        screen.relayout();
        canvas.focus({ preventScroll: true });
      } else if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        player.requestFullscreen().then(() => canvas.focus({ preventScroll: true }), () => {});
      }
    };
    document.addEventListener('fullscreenchange', labelNow);
    button.addEventListener('click', toggle);
    canvas.addEventListener('dblclick', toggle);
    labelNow();
  }

  function setUpNextSteps() {
    again.addEventListener('click', () => {
      // A run of your own: the address no longer asks for a replay.
      if (location.hash.startsWith(kReplayPrefix)) history.replaceState(null, '', location.pathname + location.search);
      canvas.focus({ preventScroll: true });
      start();
    });
    replayAgain.addEventListener('click', () => {
      canvas.focus({ preventScroll: true });
      start();
    });
    retry.addEventListener('click', () => location.reload());
  }

  // Every run's keys are recorded as they come; with the box ticked once the
  // program has ended (before or after), the page offers them as a file and
  // as an address that replays them. The file's address is let go at the
  // next run.
  const recordBox = document.getElementById('record');
  const saveKeys = document.getElementById('save-keys');
  const replayLink = document.getElementById('replay-link');
  function setUpRecord() {
    recordBox.addEventListener('change', () => {
      if (state === 'ended') {
        if (recordBox.checked) offerRecording(); else withdrawRecording();
      }
      canvas.focus({ preventScroll: true });
    });
    // The link is an address to keep or share; here it replays at once, as often as asked.
    replayLink.addEventListener('click', (click) => {
      if (click.ctrlKey || click.metaKey || click.shiftKey || click.button !== 0) return;
      click.preventDefault();
      history.replaceState(null, '', replayLink.href);
      canvas.focus({ preventScroll: true });
      start();
    });
  }

  function offerRecording() {
    if (!recordBox.checked || pc.recording === '' || !saveKeys.hidden) return;
    saveKeys.href = URL.createObjectURL(new Blob([pc.recording], { type: 'text/plain' }));
    saveKeys.download = `${program}.keys`;
    replayLink.href = `#replay=${encodeURIComponent(pc.recording)}`;
    saveKeys.hidden = false;
    replayLink.hidden = false;
    document.dispatchEvent(new CustomEvent('pc-recording', { detail: { recording: pc.recording } }));
  }

  function withdrawRecording() {
    if (saveKeys.href) URL.revokeObjectURL(saveKeys.href);
    saveKeys.removeAttribute('href');
    saveKeys.hidden = true;
    replayLink.hidden = true;
    document.dispatchEvent(new CustomEvent('pc-recording', { detail: { recording: '' } }));
  }

  // The key script the address asks to replay: '' for none, else the
  // address after '#replay=' as it stands, still percent-encoded. The program
  // decodes it (replay/replay_link.h) and refuses a link it cannot read;
  // decoded here, a %00 would end the text handed over at the NUL.
  const kReplayPrefix = '#replay=';
  function linkToReplay() {
    return location.hash.startsWith(kReplayPrefix) ? location.hash.slice(kReplayPrefix.length) : '';
  }

  // A replay address opened on the page once its program has ended runs it.
  function setUpReplayAddress() {
    addEventListener('hashchange', () => {
      if ((state === 'ended' || state === 'refused') && location.hash.startsWith(kReplayPrefix)) start();
    });
  }

  // "Explain this frame": the program is held by the PC's own Pause key at
  // its next frame's key check, the frame on the screen then (the machine
  // tells it) is explained beside the screen, and closing the explanation
  // ends the hold with a key, which the PC throws away, so the run goes on
  // as if a person had paused it. Meanwhile the page's keys go to the
  // explanation, not to the program, so nothing else ends the hold.
  const explanation = document.getElementById('explanation');
  let holding = false;  // the Pause key's hold, as the machine last told
  let heldFrame = -1;
  let whenHeld = null;  // waiting for the hold to begin
  const kResumeKey = 'x';  // ends the hold, thrown away; neither program acts on it were it typed
  const kHoldBoundMs = 5000;
  let steps = null;

  function explainable() { return state === 'running' && frameShown >= 0; }
  function updateExplain() { explainButton.disabled = !explainable(); }

  function explainThisFrame() {
    if (!explainable()) return;
    setState('explaining', 'Pausing the program…');
    queue.push(eventForName('Pause'));
    new Promise((resolve, reject) => {
      if (holding) {
        resolve(heldFrame);
        return;
      }
      const bound = setTimeout(() => {
        whenHeld = null;
        reject(new Error('the program did not pause'));
      }, kHoldBoundMs);
      whenHeld = (frame) => {
        clearTimeout(bound);
        resolve(frame);
      };
    }).then((frame) => {
      if (state !== 'explaining') return undefined;
      player.classList.add('explaining');
      setState('explaining', `Paused at frame ${frame}: how it was drawn is beside the screen. Close (or Esc) `
        + 'lets the program go on.');
      return steps.explain(program, pc.recording, frame);
    }).catch((error) => {
      if (state !== 'explaining') return;
      goOn();
      setState('running', `The frame could not be explained: ${error.message}. ${kRunning}`);
    });
  }

  // Back to the running program: the explanation closed, the hold ended.
  function goOn() {
    player.classList.remove('explaining');
    if (holding) queue.push(eventForName(kResumeKey));
    if (state === 'explaining') setState('running', kRunning);
    canvas.focus({ preventScroll: true });
  }

  function setUpExplain() {
    steps = createStepThrough(explanation, { closed: goOn });
    explainButton.addEventListener('click', explainThisFrame);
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
    show(rgba, width, height, frame) {
      screen.show(rgba, width, height);
      frameShown = frame;
      updateExplain();
    },

    held(isHeld, frame) {
      holding = isHeld;
      heldFrame = frame;
      if (isHeld && whenHeld !== null) {
        const waiting = whenHeld;
        whenHeld = null;
        waiting(frame);
      }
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
      refuse(message);
    },

    replayOver() {
      if (state === 'replaying') setState('running', `The replay is over: your keys count again. ${kRunning}`);
    },

    consoleText(text) {
      consoleText.textContent = text;
    },
  };
  window.pcScreen = pc;

  function writeOutput(line) {
    output.hidden = false;
    output.textContent += line + '\n';
  }

  const kRunning = 'Running. Esc ends the program.';
  const tapWord = () => (coarse.matches ? 'tap' : 'click');
  let refused = false;

  function refuse(reason) {
    refused = true;
    setState('refused', `The key script in this page's address cannot be replayed: ${reason}. Enter, or a `
      + `${tapWord()} on the screen, runs the program without it.`, [again]);
    again.textContent = 'Run without the replay';
  }

  function start() {
    queue.length = 0;
    refused = false;
    frameShown = -1;
    holding = false;
    whenHeld = null;
    player.classList.remove('explaining');
    pc.recording = '';
    withdrawRecording();
    delete statusLine.dataset.exitCode;
    again.textContent = 'Run again';
    const link = linkToReplay();
    if (link === '') {
      setState('waiting', coarse.matches ? 'Press any key, or tap the screen, to start.' : 'Press any key to start.');
    } else {
      setState('replaying', 'Replaying a recorded run; your keys are ignored until it is over, but Esc ends it.');
    }
    // With Asyncify the exported function returns a promise that settles
    // when the program really ends, after all its waits.
    Module.ccall('demos_run', 'number', ['string', 'string'], [program, link], { async: true }).then(
      (code) => {
        if (refused) return;
        if (steps.open) steps.close();
        player.classList.remove('explaining');
        statusLine.dataset.exitCode = String(code);
        const next = `Enter, or a ${tapWord()} on the screen, runs it again`;
        if (link === '') {
          setState('ended', `${program} ended with exit code ${code}. ${next}.`, [again]);
        } else {
          setState('ended', `The replay of ${program} ended with exit code ${code}. ${next}, your keys counting; `
            + 'R replays it again.', [again, replayAgain]);
        }
        offerRecording();
      },
      (error) => fail(`${program} stopped: ${error}.`));
  }

  // A failure the page cannot go on from, in a user's words; Retry (and
  // Enter) loads the page again where that can help.
  function fail(text, canRetry = true) {
    setState('failed', text, canRetry ? [retry] : []);
  }

  // --- loading ------------------------------------------------------------

  // The program's two files: demos.wasm fetched here (the page says why when
  // it fails), demos.js as a script once the wasm is in; both are preloaded
  // by the page's head, so they come in one round. A load that has not ended
  // within kLoadBoundMs ends as failed.
  const kLoadBoundMs = 30000;
  function load() {
    if (location.protocol === 'file:') {
      fail('This page was opened from a file, and browsers run its program only from a web server. Serve '
        + 'this folder with one (tools/web.sh serve, or python3 -m http.server in it) and open the page '
        + 'from there.', false);
      return;
    }
    const abort = new AbortController();
    const bound = setTimeout(() => {
      abort.abort();
      fail(`The program did not arrive within ${kLoadBoundMs / 1000} seconds: the connection may be slow or `
        + 'down. Retry when it is back.');
    }, kLoadBoundMs);
    const stop = (text) => {
      clearTimeout(bound);
      if (state === 'loading') fail(text);
    };
    window.Module = {
      pc,
      print: writeOutput,
      printErr: (line) => {
        console.warn(line);
        writeOutput(line);
      },
      onRuntimeInitialized: () => {
        clearTimeout(bound);
        if (state !== 'loading') return;
        start();
        keepForOffline();
      },
      onAbort: (what) => fail(`${program} stopped: ${what}.`),
    };
    fetch('demos.wasm', { signal: abort.signal, credentials: 'same-origin' }).then((response) => {
      if (!response.ok) {
        throw new Error(response.status === 404
          ? 'The server has no demos.wasm, the program itself (error 404): the site is not complete there.'
          : `The server would not send demos.wasm, the program itself (error ${response.status}).`);
      }
      return response.arrayBuffer();
    }, () => {
      throw new Error('The program could not be loaded: the connection to the server failed. Check it, then '
        + 'retry.');
    }).then((bytes) => {
      if (state !== 'loading') return;
      Module.wasmBinary = bytes;
      const script = document.createElement('script');
      script.src = 'demos.js';
      script.onerror = () => stop('The program could not be loaded: the server did not send demos.js, its '
        + 'other half. Retry, or come back later.');
      document.body.append(script);
    }).catch((error) => stop(error.message));
  }

  // After one visit the site works offline (service-worker.js keeps it).
  function keepForOffline() {
    if ('serviceWorker' in navigator) navigator.serviceWorker.register('service-worker.js').catch(() => {});
  }

  setUpKeyboard();
  setUpFocus();
  setUpScreenKeys();
  setUpFullScreen();
  setUpNextSteps();
  setUpRecord();
  setUpReplayAddress();
  setUpExplain();
  setState('loading', 'Loading…');
  load();
})();
