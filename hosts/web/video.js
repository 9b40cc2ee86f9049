// video.js - "Save as video": the run whose keys the page offers, made again
// on the page's own PC (demos_video: not taken from the screen, no frame
// missed or doubled), each frame scaled by the window's sharp rule to
// 1280 x 960, encoded with WebCodecs' VideoEncoder, and put in a file by
// Mediabunny (mediabunny.js, the npm package copied into the site at build
// time, fetched only when a video is first made). VP9 in WebM where the
// browser can encode it, else H.264 in MP4. Each frame starts at the refresh
// the PC showed it at, 449 / 31469 s apart (70.09 a second); a frame a pause
// held lasts as long.
//
//   #save-video   offered with the run's keys (pc.js's pc-recording event) where the browser
//                 has VideoEncoder; a click makes the video
//   #video-note   what is happening: the frames made so far, a failure, or, where the browser
//                 cannot encode video, the desktop command that makes it from the saved keys
//   #video-file   the finished file: saved at once, and offered as a link
//
// Meanwhile the page's next steps (Run again, Replay again) wait: one run at
// a time on the page's PC.
'use strict';

(function () {
  const program = document.body.dataset.program;
  const button = document.getElementById('save-video');
  const note = document.getElementById('video-note');
  const file = document.getElementById('video-file');
  const nextSteps = [document.getElementById('again'), document.getElementById('replay-again')];

  const kWidth = 1280;
  const kHeight = 960;
  const kLineRate = 31469;  // a refresh every 449 lines at 31469 a second
  const kLines = 449;
  const kKeyFrameEvery = 140;  // frames: two seconds
  const kQueued = 4;  // frames the encoder may hold before the run waits for it
  // What to try, in order: the codec string, the file's format, Mediabunny's
  // codec name, and the encoder's quantiser for each frame where it keeps one
  // (the desktop's constant quality, on each codec's own scale).
  const kChoices = [
    { codec: 'vp09.00.41.08', format: 'WebMOutputFormat', track: 'vp9', extension: 'webm', type: 'video/webm',
      quantizer: { vp9: { quantizer: 30 } } },
    { codec: 'avc1.640029', format: 'Mp4OutputFormat', track: 'avc', extension: 'mp4', type: 'video/mp4',
      quantizer: { avc: { quantizer: 20 } } },
  ];
  const canEncode = typeof VideoEncoder === 'function' && typeof VideoFrame === 'function';

  // Microseconds from the first frame to `refreshes` refreshes after it.
  const microseconds = (refreshes) => Math.round((refreshes * kLines * 1e6) / kLineRate);

  let recording = '';
  let making = false;

  function say(text) {
    note.textContent = text;
    note.hidden = text === '';
  }

  function withdrawFile() {
    if (file.href) URL.revokeObjectURL(file.href);
    file.removeAttribute('href');
    file.hidden = true;
  }

  document.addEventListener('pc-recording', (event) => {
    if (making) return;
    recording = event.detail.recording;
    withdrawFile();
    button.hidden = recording === '' || !canEncode;
    if (recording !== '' && !canEncode) {
      say(`This browser cannot make videos (it has no WebCodecs). Save the keys, then on a desktop: demos3d-capture `
        + `--keys-file ${program}.keys --video ${program}.webm`);
    } else {
      say('');
    }
  });

  // The first choice this browser's encoder takes, with its settings: a
  // quantiser of its own for every frame where the encoder offers that,
  // else a bit rate that keeps the worst frames of the demos above 40 dB.
  async function chooseEncoding() {
    for (const choice of kChoices) {
      for (const mode of ['quantizer', 'variable']) {
        const config = {
          codec: choice.codec,
          width: kWidth,
          height: kHeight,
          framerate: kLineRate / kLines,
          bitrateMode: mode,
          latencyMode: 'quality',
        };
        if (mode === 'variable') config.bitrate = 6_000_000;
        if (choice.track === 'avc') config.avc = { format: 'avc' };
        try {
          const support = await VideoEncoder.isConfigSupported(config);
          if (support.supported) return { choice, config: support.config, perFrame: mode === 'quantizer' ? choice.quantizer : {} };
        } catch {
          // Not this one.
        }
      }
    }
    throw new Error('this browser can encode neither VP9 nor H.264 at 1280 x 960');
  }

  function loadMediabunny() {
    if (window.Mediabunny) return Promise.resolve();
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'mediabunny.js';
      script.onload = resolve;
      script.onerror = () => reject(new Error('mediabunny.js, which writes the file, could not be loaded'));
      document.body.append(script);
    });
  }

  async function make() {
    const { choice, config, perFrame } = await chooseEncoding();
    await loadMediabunny();
    const { Output, BufferTarget, EncodedVideoPacketSource, EncodedPacket } = window.Mediabunny;
    const output = new Output({ format: new window.Mediabunny[choice.format](), target: new BufferTarget() });
    const source = new EncodedVideoPacketSource(choice.track);
    output.addVideoTrack(source, { frameRate: kLineRate / kLines });
    await output.start();

    // Packets go to the file in the order the encoder gives them.
    let written = Promise.resolve();
    let failure = null;
    const encoder = new VideoEncoder({
      output: (chunk, meta) => {
        written = written.then(() => source.add(EncodedPacket.fromEncodedChunk(chunk), meta));
      },
      error: (error) => { failure = failure || error; },
    });
    encoder.configure(config);

    // A frame is encoded once the next one shows how long it stayed.
    let first = null;
    let kept = null;
    let frames = 0;
    const encodeKept = (until) => {
      const start = microseconds(kept.refresh - first);
      const frame = new VideoFrame(kept.pixels, {
        format: 'RGBX', codedWidth: kWidth, codedHeight: kHeight,
        timestamp: start, duration: microseconds(until - first) - start,
      });
      encoder.encode(frame, { keyFrame: frames % kKeyFrameEvery === 0, ...perFrame });
      frame.close();
      frames += 1;
    };
    const dequeued = () => new Promise((resolve) => encoder.addEventListener('dequeue', resolve, { once: true }));
    window.pcScreen.videoFrame = async (rgba, width, height, refresh) => {
      if (failure) return;  // the run goes on to its end, making nothing
      if (kept) encodeKept(refresh);
      if (first === null) first = refresh;
      kept = { pixels: rgba.slice(), refresh };  // the module's memory is reused for the next frame
      say(`Making the video: ${frames + 1} frames…`);
      while (encoder.encodeQueueSize > kQueued && !failure) await dequeued();
      await written;
    };

    const code = await Module.ccall('demos_video', 'number', ['string', 'string', 'number', 'number'],
      [program, recording, kWidth, kHeight], { async: true });
    if (kept && !failure) encodeKept(kept.refresh + 1);
    if (!failure) await encoder.flush();
    await written;
    if (failure) throw failure;
    if (frames === 0) throw new Error(`the run showed no frame in graphics mode (exit code ${code})`);
    encoder.close();
    await output.finalize();
    return { blob: new Blob([output.target.buffer], { type: choice.type }), extension: choice.extension, frames };
  }

  button.addEventListener('click', () => {
    if (making || recording === '') return;
    making = true;
    button.disabled = true;
    for (const step of nextSteps) step.disabled = true;
    withdrawFile();
    say('Making the video…');
    make().then(({ blob, extension, frames }) => {
      const size = blob.size < 1e6 ? `${Math.ceil(blob.size / 1e3)} kB` : `${(blob.size / 1e6).toFixed(1)} MB`;
      file.href = URL.createObjectURL(blob);
      file.download = `${program}.${extension}`;
      file.textContent = `${program}.${extension} (${frames} frames, ${size})`;
      file.hidden = false;
      say('');
      file.click();
    }, (error) => {
      say(`The video could not be made: ${error.message || error}.`);
    }).finally(() => {
      making = false;
      button.disabled = false;
      for (const step of nextSteps) step.disabled = false;
      delete window.pcScreen.videoFrame;
    });
  });
})();
