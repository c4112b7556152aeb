// qz5m: the QZ5M engine in a web page or in Node. Songs play in an
// AudioWorklet (Qz5mPlayer) or render offline to an AudioBuffer or a WAV
// file (renderAudioBuffer, renderWav), in the browser and in Node alike.
import { defaultRate, repeatForever, Qz5mError, Song } from './engine.js';
import { fetchSong, loadEngine } from './load.js';
import { encodeWav } from './wav.js';

export { Engine, Song, Qz5mError, instantiate, statusNames, defaultRate, repeatForever } from './engine.js';
export { compileEngine, loadEngine, fetchSong, defaultWasmUrl } from './load.js';
export { Qz5mPlayer } from './player.js';
export { encodeWav, floatTo16 } from './wav.js';
export { cellFields, cellText, noteText, volumeText, effectText } from './cells.js';

/** Stands for the built-in song where a song is asked for. */
export const builtinSong = Object.freeze({ builtin: true });

// Rendered in steps of this many frames.
const stepFrames = 16384;

/**
 * Opens a song on engine (made when not given): builtinSong, a URL, a
 * Blob, an ArrayBuffer or a typed array.
 */
export async function openSong(source, { rate = defaultRate, engine, wasm } = {}) {
    engine ??= await loadEngine({ wasm });
    if (source === builtinSong) return engine.openBuiltin({ rate });
    return engine.open(await fetchSong(source), { rate });
}

// Frames to render: seconds when given (the song going on past its end,
// as qz5m-render --seconds), otherwise its passes.
function framesToRender(song, { seconds, repeats = 0 }) {
    if (seconds !== undefined) {
        if (!(seconds > 0 && seconds <= 6 * 3600)) throw new Qz5mError('seconds are more than 0, at most 21600', 'argument');
        song.repeats = repeatForever;
        return Math.max(Math.round(seconds * song.info.rate), 1);
    }
    if (repeats === repeatForever) throw new Qz5mError('a song repeated forever needs seconds', 'argument');
    song.repeats = repeats;
    return song.pass.frames * (repeats + 1);
}

function renderAll(song, options, float) {
    const frames = framesToRender(song, options);
    const out = float ? new Float32Array(frames * 2) : new Int16Array(frames * 2);
    let done = 0;
    while (done < frames) {
        const count = Math.min(stepFrames, frames - done);
        const { rendered, samples } = float ? song.renderFloat(count) : song.render16(count);
        out.set(samples.subarray(0, rendered * 2), done * 2);
        done += rendered;
        if (rendered < count) break;
    }
    return out.subarray(0, done * 2);
}

/**
 * A song rendered as interleaved 16-bit stereo: one pass (and repeats
 * more), or seconds of it. The song is closed afterwards when this opened it.
 */
export async function render16(source, options = {}) {
    const song = source instanceof Song ? source : await openSong(source, options);
    try {
        return { samples: renderAll(song, options, false), rate: song.info.rate };
    } finally {
        if (song !== source) song.close();
    }
}

/** As render16, as the bytes of a WAV file (qz5m-render's, at 44,100 Hz). */
export async function renderWav(source, options = {}) {
    const { samples, rate } = await render16(source, options);
    return encodeWav(samples, rate);
}

/** As render16, as an AudioBuffer (in a page): the float mix before its rounding to 16 bits. */
export async function renderAudioBuffer(source, options = {}) {
    const song = source instanceof Song ? source : await openSong(source, options);
    try {
        const samples = renderAll(song, options, true);
        const length = Math.max(samples.length / 2, 1);
        const buffer = new AudioBuffer({ numberOfChannels: 2, length, sampleRate: song.info.rate });
        const left = buffer.getChannelData(0);
        const right = buffer.getChannelData(1);
        for (let i = 0, j = 0; i < samples.length / 2; ++i, j += 2) {
            left[i] = samples[j];
            right[i] = samples[j + 1];
        }
        return buffer;
    } finally {
        if (song !== source) song.close();
    }
}
