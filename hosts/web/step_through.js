// step_through.js - a frame explained, step by step, beside the screen: the
// page's "Explain this frame" (pc.js) asks here for the frame on its screen.
//
// The explanation comes from the explainer, the C++ of explain/ built as a
// WebAssembly module of its own (explainer.js, explainer.wasm), loaded at the
// first request. It runs the program again from the run's recorded keys on a
// machine of its own, up to the frame, and draws the frame again step by step
// through the routines the program calls (explain/explain.h), so the running
// program is not touched. Its JSON is what capture --explain writes: each step
// with its routines, its words and tables, and the bytes it wrote.
//
//   const steps = createStepThrough(document.getElementById('explanation'), { closed: () => ... });
//   steps.explain('distance_demo', keyScript, 40).then(() => ..., (message) => ...);
//   steps.open     // shown now
//   steps.close()  // also by Esc and the Close button; calls closed()
//
// In the panel: "Step k of n", the step's title and routines, its picture
// (the page after the step at twice its size or as the panel allows, the
// bytes the step wrote in their own colours and the others veiled in light
// grey, the projected vertices or the face's corners circled), its words and
// its tables. The arrow keys, Page Up and Page Down, the Previous and Next
// buttons and a tap on the picture's left or right half go from step to step.
// window.stepThrough tells the tests what it shows: step (from 0), count, the
// explanation itself, its JSON text and the request it answers, and the
// picture's pixels.
'use strict';

function createStepThrough(panel, { closed }) {
  const kPageWidth = 320;
  const kPageHeight = 200;
  const kVeil = 176;  // the grey the unwritten bytes are veiled with, as capture's pictures

  const title = panel.querySelector('.step-title');
  const count = panel.querySelector('.step-count');
  const routine = panel.querySelector('.step-routine');
  const words = panel.querySelector('.step-words');
  // The picture's canvas is made here, so a page that cannot run the
  // program (no WebAssembly) has no canvas but the message in its place.
  const picture = document.createElement('canvas');
  picture.setAttribute('aria-label', 'The page after this step');
  panel.querySelector('.step-page').prepend(picture);
  const points = panel.querySelector('.step-points');
  const caption = panel.querySelector('.step-picture figcaption');
  const previous = panel.querySelector('.step-previous');
  const next = panel.querySelector('.step-next');
  const close = panel.querySelector('.step-close');
  picture.width = kPageWidth;
  picture.height = kPageHeight;

  let explainer = null;  // the module's promise, once asked for
  let explanation = null;
  let pages = [];    // the page after each step, 64000 palette indices
  let written = [];  // the bytes each step wrote, 1 where it did
  let at = 0;
  const view = { open: false, step: 0, count: 0, explanation: null, json: '', request: null, pixels: null };
  window.stepThrough = view;

  // The explainer's module: its script is added to the page at the first
  // request, and made ready once.
  function loadExplainer() {
    if (explainer === null) {
      explainer = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = 'explainer.js';
        script.onload = () => createExplainer().then(resolve, () => reject(new Error(
          'the explainer could not start')));
        script.onerror = () => reject(new Error('the explainer (explainer.js) could not be loaded'));
        document.body.append(script);
      });
      explainer.catch(() => { explainer = null; });  // a later request tries again
    }
    return explainer;
  }

  // Each step's page and written bytes, from the clear on: a step's page is
  // the one before with its runs of [offset, length, colour] written.
  function replay(steps) {
    const page = new Uint8Array(kPageWidth * kPageHeight);
    pages = [];
    written = [];
    for (const step of steps) {
      const mask = new Uint8Array(page.length);
      for (const [offset, length, colour] of step.writes) {
        page.fill(colour, offset, offset + length);
        mask.fill(1, offset, offset + length);
      }
      pages.push(page.slice());
      written.push(mask);
    }
  }

  function drawPicture() {
    const page = pages[at];
    const mask = written[at];
    const palette = explanation.palette;
    const image = new ImageData(kPageWidth, kPageHeight);
    for (let i = 0; i < page.length; ++i) {
      const entry = 3 * page[i];
      for (let c = 0; c < 3; ++c) {
        const component = palette[entry + c];
        image.data[4 * i + c] = mask[i] ? component : Math.floor((component + 2 * kVeil) / 3);
      }
      image.data[4 * i + 3] = 255;
    }
    picture.getContext('2d').putImageData(image, 0, 0);
    view.pixels = image.data;
  }

  // The points the step is about, circled over the picture: the projected
  // vertices, or the face's corners P1, P2, ...
  function drawPoints(step) {
    const marked = [];
    if (step.kind === 'solid') {
      for (const vertex of step.numbers.vertices) marked.push([String(vertex.number), vertex.sx, vertex.sy]);
    } else if (step.kind === 'face') {
      for (const corner of step.numbers.corners) marked.push([`P${corner.corner}`, corner.sx, corner.sy]);
    }
    points.replaceChildren();
    for (const [label, x, y] of marked) {
      if (x < 0 || x >= kPageWidth || y < 0 || y >= kPageHeight) continue;
      const point = document.createElement('span');
      point.className = 'step-point';
      point.style.left = `${(100 * (x + 0.5)) / kPageWidth}%`;
      point.style.top = `${(100 * (y + 0.5)) / kPageHeight}%`;
      const name = document.createElement('b');
      name.textContent = label;
      point.append(name);
      points.append(point);
    }
  }

  function table(data) {
    const box = document.createElement('div');
    box.className = 'step-table';
    const made = document.createElement('table');
    const heading = made.createCaption();
    heading.textContent = data.caption;
    const head = made.createTHead().insertRow();
    for (const column of data.columns) {
      const cell = document.createElement('th');
      cell.textContent = column;
      head.append(cell);
    }
    const body = made.createTBody();
    for (const row of data.rows) {
      const line = body.insertRow();
      for (const value of row) line.insertCell().textContent = value;
    }
    box.append(made);
    return box;
  }

  function show(index) {
    at = Math.max(0, Math.min(index, explanation.steps.length - 1));
    const step = explanation.steps[at];
    count.textContent = `Step ${at + 1} of ${explanation.steps.length}`;
    title.textContent = step.title;
    routine.textContent = step.routine;
    const bytes = step.writes.reduce((sum, run) => sum + run[1], 0);
    const what = step.target === 'screen' ? 'the screen' : 'the page';
    caption.textContent = bytes === 0 ? `This step writes nothing: ${what} as the step before left it, veiled.`
      : `This step wrote ${bytes} byte${bytes === 1 ? '' : 's'} of ${what}, shown in their colours; the rest `
        + 'is veiled.';
    words.replaceChildren(...step.text.map((text) => {
      const paragraph = document.createElement('p');
      paragraph.textContent = text;
      return paragraph;
    }), ...step.tables.map(table));
    words.scrollTop = 0;
    drawPicture();
    drawPoints(step);
    previous.disabled = at === 0;
    next.disabled = at === explanation.steps.length - 1;
    view.step = at;
  }

  function hide() {
    if (!view.open) return;
    view.open = false;
    panel.hidden = true;
    closed();
  }

  previous.addEventListener('click', () => show(at - 1));
  next.addEventListener('click', () => show(at + 1));
  close.addEventListener('click', hide);
  // A tap (or click) on the picture's right half is the next step, on its left half the one before.
  picture.addEventListener('click', (click) => {
    const box = picture.getBoundingClientRect();
    show(click.clientX >= box.left + box.width / 2 ? at + 1 : at - 1);
  });
  // The keys work wherever the focus is on the page while the panel is open
  // (the program takes none meanwhile), but in a field of the page's.
  document.addEventListener('keydown', (key) => {
    if (!view.open || key.ctrlKey || key.altKey || key.metaKey || key.target instanceof HTMLInputElement) return;
    const moves = { ArrowRight: 1, ArrowDown: 1, PageDown: 1, ArrowLeft: -1, ArrowUp: -1, PageUp: -1 };
    if (key.key in moves) {
      show(at + moves[key.key]);
    } else if (key.key === 'Home' || key.key === 'End') {
      show(key.key === 'Home' ? 0 : explanation.steps.length - 1);
    } else if (key.key === 'Escape') {
      hide();
    } else {
      return;
    }
    key.preventDefault();
  });

  return {
    get open() { return view.open; },
    close: hide,
    // Shows frame `frame` of the run of `program` with the keys of `keys`
    // explained, from its first step; rejects with the reason in words.
    explain(program, keys, frame) {
      view.request = { program, keys, frame };
      return loadExplainer().then((module) => {
        const json = module.ccall('explain_frame', 'string', ['string', 'string', 'number'], [program, keys, frame]);
        const answer = JSON.parse(json);
        if (answer.error) throw new Error(answer.error);
        explanation = answer;
        view.explanation = answer;
        view.json = json;
        view.count = answer.steps.length;
        replay(answer.steps);
        panel.querySelector('.step-frame').textContent = `Frame ${answer.frame}, explained`;
        panel.hidden = false;
        view.open = true;
        show(0);
        panel.focus({ preventScroll: true });
        panel.scrollIntoView({ block: 'nearest' });
      });
    },
  };
}
